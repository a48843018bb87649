// Button tags: the two button definitions (DefineButton with one action block, DefineButton2 with
// condition-triggered action blocks, filters and blend modes), the colour transform of a
// DefineButton character (DefineButtonCxform) and the four transition sounds (DefineButtonSound).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "swf/SWFObjects.h"
#include "swf/SWFObjectsActions.h"
#include "swf/SWFObjectsDoAction.h"
#include "swf/SWFObjectsFilters.h"
#include "swf/SWFObjectsSounds.h"

// States of a button record, as bits of ButtonState in memory. On the wire Over is 0x02 and Down
// 0x04.
constexpr uint8_t bsUp = 0x01;
constexpr uint8_t bsDown = 0x02;
constexpr uint8_t bsOver = 0x04;
constexpr uint8_t bsHitTest = 0x08;

// Button conditions by bit number of TSWFButtonCondAction::Conditions.
enum TSWFButtonCondition : uint8_t {
    bcIdleToOverUp = 0,
    bcOverUpToIdle = 1,
    bcOverUpToOverDown = 2,
    bcOverDownToOverUp = 3,
    bcOutDownToOverDown = 4,
    bcOverDownToOutDown = 5,
    bcOutDownToIdle = 6,
    bcIdleToOverDown = 7,
    bcOverDownToIdle = 8,
};
constexpr int ButtonConditionCount = 9;
extern const char* const SWFButtonConditionNames[ButtonConditionCount];

// "Up, Over" and the like: blanks removed, case ignored, other words ignored.
uint16_t ButtonConditionNamesToSet(const std::string& Names);
std::string ButtonConditionSetToNames(uint16_t Conditions);
uint8_t ButtonStateNamesToSet(const std::string& Names);
std::string ButtonStateSetToNames(uint8_t States);

// One visual layer of a button: the character shown in the given states at a depth.
class TSWFButtonRecord : public TObject {
public:
    explicit TSWFButtonRecord(uint16_t CharacterID) : CharacterID(CharacterID) {}
    ~TSWFButtonRecord() override;

    uint8_t BlendMode = 0;
    bool HasBlendMode = false;
    bool HasFilterList = false;
    uint8_t ButtonState = 0;   // bsUp, bsDown, bsOver, bsHitTest
    uint16_t CharacterID;
    uint16_t Depth = 0;
    bool HasColorTransform = false;

    TSWFColorTransform* ColorTransform() const { return ColorTransform_.get(); }
    TSWFMatrix* Matrix() const { return Matrix_.get(); }
    TSWFFilterList* Filters() const { return Filters_.get(); }
    // Made on first use (the transform with alpha terms); sets HasColorTransform.
    TSWFColorTransform& GetColorTransform();
    TSWFMatrix& GetMatrix();
    // Made on first use; sets HasFilterList.
    TSWFFilterList& GetFilters();

    // Copies every field and the parts the source has, filters included.
    void Assign(const TSWFButtonRecord& Source);
    // Flag byte, CharacterID, Depth, MATRIX; then whichever of CXFORMWITHALPHA, FILTERLIST and
    // BlendMode the flags call for.
    void WriteToStream(TBitsEngine& BE);
    void ReadFromXML(const IXMLNode& Node);
    void WriteToXML(IXMLNode Node);

private:
    std::unique_ptr<TSWFColorTransform> ColorTransform_;
    std::unique_ptr<TSWFMatrix> Matrix_;
    std::unique_ptr<TSWFFilterList> Filters_;
};

// One action block of a DefineButton2 and the conditions (and key) that run it.
class TSWFButtonCondAction : public TSWFActionList {
public:
    uint16_t Conditions = 0;   // bits 0..8, see TSWFButtonCondition
    uint8_t KeyCode = 0;       // 0..127

    bool HasCondition(TSWFButtonCondition Condition) const { return (Conditions >> Condition) & 1; }
};

class TSWFBasedButton : public TSWFObject {
public:
    TSWFBasedButton() : TSWFObject(7) {}
    ~TSWFBasedButton() override;

    uint16_t ButtonId = 0;
    TObjectList<TSWFButtonRecord> ButtonRecords{true};
    // DefineButton: the button's action block.
    TSWFActionList Actions;
    bool ParseActions = false;     // reading: parse action records (true) or keep raw blocks
    TSWFReadXMLEvent OnReadActions;   // reads action elements instead of the built-in reader

    TSWFButtonRecord* GetButtonRecord(int Index) const { return ButtonRecords[Index]; }
    // Appends a new record for the character.
    TSWFButtonRecord& AddButtonRecord(uint16_t CharacterID);

    // BodySize, ButtonId and copies of the records.
    void Assign(const TBasedSWFObject& Source) override;
    uint8_t MinVersion() override { return 3; }

protected:
    explicit TSWFBasedButton(uint16_t TagID) : TSWFObject(TagID) {}
    void ReadRecordsXML(const IXMLNode& Node);
    void WriteRecordsXML(IXMLNode Node);
};

// DefineButton: ButtonId, records, end byte 0, the action block.
class TSWFDefineButton : public TSWFBasedButton {
public:
    TSWFDefineButton() = default;

    TSWFAction* GetAction(int Index) const { return Actions[Index]; }

    void Assign(const TBasedSWFObject& Source) override;
    // The highest of 3 and the versions of the actions.
    uint8_t MinVersion() override;
    void ReadFromStream(TBitsEngine& BE) override;
    void WriteTagBody(TBitsEngine& BE) override;
    void ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) override;
    void WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) override;
};

// DefineButton2: ButtonId, TrackAsMenu byte, ActionOffset, records, end byte 0, condition actions.
// Its action blocks are the condition actions in CondActions; the inherited Actions stays empty.
class TSWFDefineButton2 : public TSWFBasedButton {
public:
    TSWFDefineButton2() : TSWFBasedButton(34) {}

    bool TrackAsMenu = false;
    TObjectList<TSWFButtonCondAction> CondActions{true};

    TSWFButtonCondAction* GetCondAction(int Index) const { return CondActions[Index]; }
    // Appends a new condition action with the conditions.
    TSWFButtonCondAction& AddCondAction(uint16_t Conditions);

    void Assign(const TBasedSWFObject& Source) override;
    uint8_t MinVersion() override { return 3; }
    void ReadFromStream(TBitsEngine& BE) override;
    void WriteTagBody(TBitsEngine& BE) override;
    void ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) override;
    void WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) override;
};

// DefineButtonCxform: ButtonId, CXFORM.
class TSWFDefineButtonCxform : public TSWFObject {
public:
    TSWFDefineButtonCxform() : TSWFObject(23) {}

    TSWFColorTransform ColorTransform;
    uint16_t ButtonId = 0;

    void Assign(const TBasedSWFObject& Source) override;
    uint8_t MinVersion() override { return 2; }
    void ReadFromStream(TBitsEngine& BE) override;
    void WriteTagBody(TBitsEngine& BE) override;
    void ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) override;
    void WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) override;
};

// DefineButtonSound: ButtonId, then for OverUpToIdle, IdleToOverUp, OverUpToOverDown and
// OverDownToOverUp a sound id and, when it is not 0, a sound-information record.
class TSWFDefineButtonSound : public TSWFObject {
public:
    TSWFDefineButtonSound() : TSWFObject(17) {}
    ~TSWFDefineButtonSound() override;

    uint16_t ButtonId = 0;
    bool HasIdleToOverUp = false;
    bool HasOverDownToOverUp = false;
    bool HasOverUpToIdle = false;
    bool HasOverUpToOverDown = false;

    // Made on first use, which sets the matching flag.
    TSWFStartSound& GetIdleToOverUpSound();
    TSWFStartSound& GetOverDownToOverUpSound();
    TSWFStartSound& GetOverUpToIdleSound();
    TSWFStartSound& GetOverUpToOverDownSound();
    // Whether any of the four records has been made.
    bool HasAnySound() const;

    void Assign(const TBasedSWFObject& Source) override;
    uint8_t MinVersion() override { return 2; }
    void ReadFromStream(TBitsEngine& BE) override;
    void WriteTagBody(TBitsEngine& BE) override;
    void ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) override;
    void WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) override;

private:
    struct TSlot {
        bool TSWFDefineButtonSound::*Flag;
        std::unique_ptr<TSWFStartSound> TSWFDefineButtonSound::*Record;
        const char* Name;
    };
    // The four transitions in wire order.
    static const TSlot WireOrder[4];
    TSWFStartSound& GetSound(const TSlot& Slot);
    // Flag set and sound id not 0.
    bool IsPresent(const TSlot& Slot) const;

    std::unique_ptr<TSWFStartSound> IdleToOverUp_;
    std::unique_ptr<TSWFStartSound> OverDownToOverUp_;
    std::unique_ptr<TSWFStartSound> OverUpToIdle_;
    std::unique_ptr<TSWFStartSound> OverUpToOverDown_;
};
