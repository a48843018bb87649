// The tags that carry frame-level AVM1 code: DoAction, run when its frame is shown, and
// DoInitAction, run once before a sprite is first used. Also the XML form of an action list, which
// the clip-action and button tags share: one child element per action, branches linked to markers
// by label, and optionally the list kept in an external data file as raw action records or as an
// XML sub-document.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "swf/SWFObjects.h"
#include "swf/SWFObjectsActions.h"

// Reads an element of the XML form in place of the library's own reader (the movie builder's
// reader of ActionScript source). Sender is the tag or place object being read.
using TSWFReadXMLEvent = std::function<void(TObject* Sender, const IXMLNode& Node)>;

class TSWFDoAction : public TSWFObject {
public:
    // A tag with a new list of its own.
    TSWFDoAction();
    // A tag that uses Actions without owning it (the movie builder wraps its lists this way).
    explicit TSWFDoAction(TSWFActionList& Actions);
    ~TSWFDoAction() override;

    bool ParseActions = false;   // reading a stream: parse the actions (true) or keep raw bytes
    TSWFReadXMLEvent OnReadXML;  // when set, reads the tag's XML element instead of the list reader

    TSWFActionList& Actions() { return *Actions_; }
    const TSWFActionList& Actions() const { return *Actions_; }
    bool OwnsActions() const { return OwnedActions_ != nullptr; }

    // Copies BodySize, then appends a copy of the source's actions to this tag's list.
    void Assign(const TBasedSWFObject& Source) override;
    // The highest version among the actions, at least 3.
    uint8_t MinVersion() override;
    void ReadFromStream(TBitsEngine& BE) override;
    void WriteTagBody(TBitsEngine& BE) override;
    void ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) override;
    void WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) override;

protected:
    TSWFDoAction(uint16_t TagID, TSWFActionList* Borrowed);
    // The actions from the body's current position to its end; BodyLeft bytes remain.
    void ReadActions(TBitsEngine& BE, int64_t BodyLeft);
    void WriteActions(TBitsEngine& BE);

private:
    std::unique_ptr<TSWFActionList> OwnedActions_;
    TSWFActionList* Actions_;
};

class TSWFDoInitAction : public TSWFDoAction {
public:
    TSWFDoInitAction();
    explicit TSWFDoInitAction(TSWFActionList& Actions);

    uint16_t SpriteID = 0;

    void Assign(const TBasedSWFObject& Source) override;
    uint8_t MinVersion() override { return 6; }
    void ReadFromStream(TBitsEngine& BE) override;
    void WriteTagBody(TBitsEngine& BE) override;
    void ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) override;
    void WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) override;
};

// Appends the actions of Node to Actions: from the external data file the "File" attribute names
// when that file exists ("FileType" "bytecode": raw action records; otherwise an XML document
// whose root element holds the actions), else from Node's child elements. Elements that name no
// action are skipped. Branches are then linked to the "Offset" markers of the same label, so that
// writing the list computes every offset anew; every branch naming a label is linked to it.
void ReadActionListFromXML(const IXMLNode& Node, TSWFActionList& Actions, TXMLReadWriteSettings& Settings);
// Writes Actions as child elements of Node, or, when actions go to data files and the list is not
// empty, into a new data file that Node then names in "File" and "FileType".
void WriteActionListToXML(IXMLNode Node, TSWFActionList& Actions, TXMLReadWriteSettings& Settings);
