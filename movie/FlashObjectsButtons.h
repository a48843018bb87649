// The movie builder's button character: a DefineButton2 (advanced) or DefineButton definition
// with its state layers and condition actions, and a DefineButtonSound for the four transition
// sounds, written right after the definition when any of them was asked for.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "movie/FlashObjectsEdges.h"
#include "swf/SWFObjectsButtons.h"

class TFlashButton : public TFlashVisualObject {
public:
    // Advanced makes a DefineButton2 with the TrackAsMenu flag; otherwise a DefineButton.
    TFlashButton(TFlashMovie* Movie, bool TrackAsMenu, bool Advanced);
    ~TFlashButton() override;

    bool Advanced() const { return Advanced_; }
    // The definition tag, through which callers add button records.
    TSWFBasedButton& GetButton() { return *Button_; }
    TSWFDefineButtonSound& GetSoundTag() { return *Sound_; }
    // The definition as DefineButton2; nullptr for a simple button.
    TSWFDefineButton2* GetButton2() { return dynamic_cast<TSWFDefineButton2*>(Button_.get()); }

    // The builder id and the definition's ButtonId.
    void SetCharacterID(uint16_t ID) override;
    void Assign(const TBasedSWFObject& Source) override;
    // 3 for an advanced button, 1 otherwise.
    uint8_t MinVersion() override { return Advanced_ ? 3 : 1; }
    void WriteToStream(TBitsEngine& BE) override;
    void ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) override;

    // A new condition action holding the conditions among bits 0..8 of Conditions, appended to
    // the definition. Raises Exception for a simple button, which has no condition actions.
    TSWFButtonCondAction* AddCondAction(uint16_t Conditions);
    // The first condition action whose set holds Condition; with none and Create, a new one with
    // that condition alone; else nullptr (always nullptr for a simple button without Create).
    TSWFButtonCondAction* FindCondAction(TSWFButtonCondition Condition, bool Create);

    // The sound records of the transitions, made on first use.
    TSWFStartSound& GetPressSound() { return Sound_->GetOverUpToOverDownSound(); }
    TSWFStartSound& GetReleaseSound() { return Sound_->GetOverDownToOverUpSound(); }
    TSWFStartSound& GetRollOutSound() { return Sound_->GetOverUpToIdleSound(); }
    TSWFStartSound& GetRollOverSound() { return Sound_->GetIdleToOverUpSound(); }

    // Compiles button ActionScript into condition actions through the movie's compile context.
    // A compile error is appended to the movie's error stream and gives false.
    bool CompileButtonActions(TStream& Stream);
    bool CompileButtonActionsFromText(const std::string& Text);
    bool CompileButtonActionsFromFile(const std::string& FileName);

private:
    bool Advanced_;
    std::unique_ptr<TSWFBasedButton> Button_;
    std::unique_ptr<TSWFDefineButtonSound> Sound_;
};
