#include "swf/SWFObjectsDoAction.h"

#include <algorithm>
#include <map>
#include <vector>

#include "rtl/SysUtils.h"
#include "rtl/Variants.h"
#include "swf/SWFObjectsActionsCatalogue.h"
#include "swf/SWFObjectsBodyReader.h"
#include "swf/SWFXMLTools.h"

namespace {

}  // namespace

// ---------------------------------------------------------------------------------------------
// DoAction: the action records, then the end action (one zero byte)

TSWFDoAction::TSWFDoAction() : TSWFDoAction(12, nullptr) {}

TSWFDoAction::TSWFDoAction(TSWFActionList& Actions) : TSWFDoAction(12, &Actions) {}

TSWFDoAction::TSWFDoAction(uint16_t TagID, TSWFActionList* Borrowed) : TSWFObject(TagID) {
    if (!Borrowed) OwnedActions_ = std::make_unique<TSWFActionList>();
    Actions_ = Borrowed ? Borrowed : OwnedActions_.get();
}

TSWFDoAction::~TSWFDoAction() = default;

void TSWFDoAction::Assign(const TBasedSWFObject& Source) {
    TSWFObject::Assign(Source);
    CopyActionList(AssignSource<TSWFDoAction>(Source).Actions(), Actions());
}

uint8_t TSWFDoAction::MinVersion() {
    uint8_t version = 3;
    for (const TSWFAction* action : Actions()) version = std::max(version, action->MinVersion());
    return version;
}

void TSWFDoAction::ReadActions(TBitsEngine& BE, int64_t BodyLeft) {
    if (ParseActions) {
        ReadActionList(BE, Actions(), BodyLeft);
        return;
    }
    // Kept as one raw block without the end action, which the writer adds again. A last byte that
    // is not an end action stays in the block, so that nothing of a malformed body is lost; an
    // empty body leaves the list empty.
    if (BodyLeft <= 0) return;
    TBytes bytes(static_cast<size_t>(BodyLeft));
    BE.Stream->ReadBuffer(bytes.data(), BodyLeft);
    if (bytes.back() == 0) bytes.pop_back();
    auto raw = std::make_unique<TSWFActionByteCode>();
    raw->Data = std::move(bytes);
    Actions().Add(std::move(raw));
}

void TSWFDoAction::WriteActions(TBitsEngine& BE) {
    for (TSWFAction* action : Actions()) action->WriteToStream(BE);
    BE.WriteByte(0);
}

void TSWFDoAction::ReadFromStream(TBitsEngine& BE) {
    TMemoryStream body;
    CopyTagBody(BE, BodySize, body);
    TBitsEngine bodyEngine(body);
    ReadActions(bodyEngine, body.Size());
}

void TSWFDoAction::WriteTagBody(TBitsEngine& BE) { WriteActions(BE); }

void TSWFDoAction::ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) {
    if (OnReadXML)
        OnReadXML(this, Node);
    else
        ReadActionListFromXML(Node, Actions(), Settings);
}

void TSWFDoAction::WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) {
    WriteActionListToXML(Node, Actions(), Settings);
}

// ---------------------------------------------------------------------------------------------
// DoInitAction: SpriteID (UI16), then the body of a DoAction

TSWFDoInitAction::TSWFDoInitAction() : TSWFDoAction(59, nullptr) {}

TSWFDoInitAction::TSWFDoInitAction(TSWFActionList& Actions) : TSWFDoAction(59, &Actions) {}

void TSWFDoInitAction::Assign(const TBasedSWFObject& Source) {
    TSWFDoAction::Assign(Source);
    SpriteID = AssignSource<TSWFDoInitAction>(Source).SpriteID;
}

void TSWFDoInitAction::ReadFromStream(TBitsEngine& BE) {
    TMemoryStream body;
    CopyTagBody(BE, BodySize, body);
    if (body.Size() < 2) throw EReadError("DoInitAction: the body ends before the sprite id");
    TBitsEngine bodyEngine(body);
    SpriteID = bodyEngine.ReadWord();
    ReadActions(bodyEngine, body.Size() - 2);
}

void TSWFDoInitAction::WriteTagBody(TBitsEngine& BE) {
    BE.WriteWord(SpriteID);
    WriteActions(BE);
}

void TSWFDoInitAction::ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) {
    SpriteID = static_cast<uint16_t>(Node.Attributes("ID").AsInteger());
    TSWFDoAction::ReadFromXML(Node, Settings);
}

void TSWFDoInitAction::WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) {
    // Before the list, so that an external XML action file carries the id too.
    Node.SetAttribute("ID", int(SpriteID));
    TSWFDoAction::WriteToXML(Node, Settings);
}

// ---------------------------------------------------------------------------------------------
// XML form of an action list

namespace {

bool ActionsToFiles(const TXMLReadWriteSettings& Settings) {
    return (Settings.ExternalKinds & (1u << dkActions)) != 0;
}

// Writes Data to a new file of that path; a file that cannot be written completely is removed, so
// that no partial data file is left looking complete.
void WriteDataFile(const std::string& Path, const void* Data, int64_t Size) {
    if (FileExists(Path)) DeleteFile(Path);
    try {
        TFileStream file(Path, fmCreate);
        if (Size > 0) file.WriteBuffer(Data, Size);
    } catch (...) {
        DeleteFile(Path);
        throw;
    }
}

// Links each branch among the entries to the marker read from XML that carries its label: the
// branch's own marker takes the place of the read one (markers occupy no bytes, so where several
// branches name one label their markers stand side by side). The list is rebuilt once.
class TXMLBranchLinker {
public:
    explicit TXMLBranchLinker(TSWFActionList& Actions) : Actions_(Actions) {}

    void Run() {
        for (int i = 0; i < Actions_.Count(); ++i) {
            TSWFAction* action = Actions_[i];
            if (action->ActionCode == actionOffsetMarker) {
                auto* marker = static_cast<TSWFOffsetMarker*>(action);
                if (!marker->Label.empty()) ReadMarkers_[UpperCase(marker->Label)].push_back(i);
            }
        }
        for (int i = 0; i < Actions_.Count(); ++i) {
            TSWFAction* action = Actions_[i];
            switch (action->ActionCode) {
                case 0x99:   // Jump
                case 0x9D: { // If
                    auto* jump = static_cast<TSWFActionJump*>(action);
                    TSWFOffsetMarker* marker = jump->GetMarker();
                    const int x = Find(marker->Label);
                    if (x < 0) {
                        jump->SetBranchOffset(0);
                        break;
                    }
                    marker->IsBackward = x < i;
                    Link(x, marker);
                    break;
                }
                case 0x94: LinkForward(static_cast<TSWFActionWith*>(action)->GetMarker()); break;
                case 0x9B: LinkForward(static_cast<TSWFActionDefineFunction*>(action)->GetMarker()); break;
                case 0x8E: LinkForward(static_cast<TSWFActionDefineFunction2*>(action)->GetMarker()); break;
                case 0x8F: {
                    auto* block = static_cast<TSWFActionTry*>(action);
                    LinkForward(block->GetTryMarker());
                    if (block->HasCatch) LinkForward(block->GetCatchMarker());
                    if (block->HasFinally) LinkForward(block->GetFinallyMarker());
                    break;
                }
                default: break;
            }
        }
        Rebuild();
    }

private:
    // The entry index of the read marker for Label: the first one no branch has taken yet, or,
    // when every one is taken, the first one; -1 when there is none (an empty label has none).
    int Find(const std::string& Label) {
        if (Label.empty()) return -1;
        const auto found = ReadMarkers_.find(UpperCase(Label));
        if (found == ReadMarkers_.end()) return -1;
        for (int index : found->second)
            if (Links_.find(index) == Links_.end()) return index;
        return found->second.front();
    }

    void Link(int ReadMarkerIndex, TSWFOffsetMarker* Marker) {
        Marker->Enabled = true;
        Links_[ReadMarkerIndex].push_back(Marker);
    }

    void LinkForward(TSWFOffsetMarker* Marker) {
        Marker->IsBackward = false;
        const int x = Find(Marker->Label);
        if (x >= 0) Link(x, Marker);
    }

    // Each read marker that branches took is replaced by their markers, which the list takes over.
    void Rebuild() {
        if (Links_.empty()) return;
        std::vector<std::unique_ptr<TSWFAction>> entries;
        entries.reserve(size_t(Actions_.Count()));
        while (Actions_.Count() > 0) entries.push_back(Actions_.Extract(Actions_.Count() - 1));
        std::reverse(entries.begin(), entries.end());
        for (size_t k = 0; k < entries.size(); ++k) {
            const auto links = Links_.find(int(k));
            if (links == Links_.end()) {
                Actions_.Add(std::move(entries[k]));
                continue;
            }
            entries[k].reset();   // the read marker
            for (TSWFOffsetMarker* marker : links->second) Actions_.AddMarker(marker);
        }
    }

    TSWFActionList& Actions_;
    std::map<std::string, std::vector<int>> ReadMarkers_;   // upper-case label -> entry indexes
    std::map<int, std::vector<TSWFOffsetMarker*>> Links_;   // read marker entry -> branch markers
};

void ReadActionElements(const IXMLNode& Parent, TSWFActionList& Actions) {
    const IXMLNodeList children = Parent.ChildNodes();
    for (int i = 0; i < children.Count(); ++i) {
        const IXMLNode child = children[i];
        if (child.NodeType() != TNodeType::ntElement) continue;
        const int32_t code = ActionCodeByName(child.NodeName());
        if (code < 0) continue;
        std::unique_ptr<TSWFAction> action = ActionCodeToObject(static_cast<int16_t>(code));
        if (!action) continue;
        action->ReadFromXML(child);
        Actions.Add(std::move(action));
    }
}

}  // namespace

void ReadActionListFromXML(const IXMLNode& Node, TSWFActionList& Actions, TXMLReadWriteSettings& Settings) {
    // The linking below looks only at what this call appends.
    TSWFActionList read;
    bool fromChildren = true;
    if (Node.HasAttribute("File")) {
        const std::string path = Settings.ExpandPath(dkActions, VarToStr(Node.Attributes("File")));
        if (!path.empty() && FileExists(path)) {
            if (SameText(VarToStr(ReadXMLAttr(Node, "FileType", "")), "bytecode")) {
                TMemoryStream file;
                file.LoadFromFile(path);
                if (file.Size() > 0) {
                    auto raw = std::make_unique<TSWFActionByteCode>();
                    raw->Data.assign(file.Memory(), file.Memory() + file.Size());
                    Actions.Add(std::move(raw));
                    return;
                }
            } else {
                TXMLDocument document;
                document.LoadFromFile(path);
                ReadActionElements(document.DocumentElement(), read);
                fromChildren = false;
            }
        }
    }
    if (fromChildren) ReadActionElements(Node, read);
    TXMLBranchLinker(read).Run();
    while (read.Count() > 0) Actions.Add(read.Extract(0));
}

void WriteActionListToXML(IXMLNode Node, TSWFActionList& Actions, TXMLReadWriteSettings& Settings) {
    const bool toFile = ActionsToFiles(Settings);
    if (!toFile || !Settings.RawActionFiles)
        for (TSWFAction* action : Actions) action->AddToXML(Node);
    if (!toFile || Actions.Count() == 0) return;

    const std::string name = Settings.MakeDataFileName(dkActions);
    const std::string path = Settings.GetDataDir(dkActions) + name;
    if (Settings.RawActionFiles) {
        TMemoryStream data;
        TBitsEngine BE(data);
        for (TSWFAction* action : Actions) action->WriteToStream(BE);
        WriteDataFile(path, data.Memory(), data.Size());
    } else {
        const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + Node.XML();
        WriteDataFile(path, text.data(), static_cast<int64_t>(text.size()));
        Node.ChildNodes().Clear();
    }
    Node.SetAttribute("File", Settings.GetRelativeDataDir(dkActions) + name);
    Node.SetAttribute("FileType", Settings.RawActionFiles ? "bytecode" : "AC");
}
