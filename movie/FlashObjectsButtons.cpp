/*
 * Builds button characters for a movie and writes them as SWF tags. The movie's AddButton creates
 * a TFlashButton, hands it to the movie's object list and also records it in the button list. Each
 * button owns a definition tag, whose kind is set by the Advanced flag at construction or copy,
 * and a separate sound tag. The definition's ButtonId is reapplied from the builder's character id
 * whenever the id is set, copied or read from XML, and the sound tag gets the id at write time.
 * Only the advanced kind holds condition actions, which compiled ActionScript fills through the
 * owning movie.
 */
#include "movie/FlashObjectsButtons.h"

#include "rtl/SysUtils.h"
#include "rtl/Variants.h"

// ---------------------------------------------------------------------------------------------
// The movie's buttons

TFlashButton* TFlashMovie::AddButton(bool TrackAsMenu, bool Advanced) {
    auto button = std::make_unique<TFlashButton>(this, TrackAsMenu, Advanced);
    // The movie takes ownership through AddObject; the button list keeps only the raw pointer
    // returned here.
    auto* added = static_cast<TFlashButton*>(AddObject(std::move(button), true));
    GetButtonList().Add(added);
    return added;
}

// ---------------------------------------------------------------------------------------------
// TFlashButton

namespace {

std::unique_ptr<TSWFBasedButton> NewDefinition(bool TrackAsMenu, bool Advanced) {
    // A simple definition has no TrackAsMenu flag, so the flag is dropped unless Advanced is set.
    if (!Advanced) return std::make_unique<TSWFDefineButton>();
    auto button = std::make_unique<TSWFDefineButton2>();
    button->TrackAsMenu = TrackAsMenu;
    return button;
}

}  // namespace

TFlashButton::TFlashButton(TFlashMovie* Movie, bool TrackAsMenu, bool Advanced)
    : TFlashVisualObject(Movie),
      Advanced_(Advanced),
      Button_(NewDefinition(TrackAsMenu, Advanced)),
      Sound_(std::make_unique<TSWFDefineButtonSound>()) {}

TFlashButton::~TFlashButton() = default;

void TFlashButton::SetCharacterID(uint16_t ID) {
    // Both ids are set together, so the definition written later names the character the builder
    // placed.
    TFlashVisualObject::SetCharacterID(ID);
    Button_->ButtonId = ID;
}

void TFlashButton::Assign(const TBasedSWFObject& Source) {
    const auto& source = AssignSource<TFlashButton>(Source);
    TFlashVisualObject::Assign(Source);
    // The definition follows the source's kind, so that the copy can take its fields.
    Advanced_ = source.Advanced_;
    // A fresh definition of the source's kind replaces the old one before its fields are copied.
    Button_ = NewDefinition(false, Advanced_);
    Button_->Assign(*source.Button_);
    // Copying brought over the source's ButtonId, so this object's id is stamped back.
    Button_->ButtonId = GetCharacterID();
    Sound_ = std::make_unique<TSWFDefineButtonSound>();
    Sound_->Assign(*source.Sound_);
}

void TFlashButton::WriteToStream(TBitsEngine& BE) {
    Button_->WriteToStream(BE);
    // The sound tag is left out when no transition sound was asked for, so a plain button writes a
    // single tag.
    if (Sound_->HasAnySound()) {
        // The id is stamped at write time, so a change to it made after the sounds were set still
        // matches the definition.
        Sound_->ButtonId = GetCharacterID();
        Sound_->WriteToStream(BE);
    }
}

TSWFButtonCondAction* TFlashButton::AddCondAction(uint16_t Conditions) {
    TSWFDefineButton2* button = GetButton2();
    if (!button) throw Exception("A simple button has no condition actions");
    // Only bits 0..8 are kept: 0xFFFF becomes 0x01FF.
    return &button->AddCondAction(Conditions & 0x01FF);
}

TSWFButtonCondAction* TFlashButton::FindCondAction(TSWFButtonCondition Condition, bool Create) {
    if (TSWFDefineButton2* button = GetButton2())
        for (TSWFButtonCondAction* action : button->CondActions)
            if (action->HasCondition(Condition)) return action;
    // A condition number becomes a one-bit set: condition 3 gives 0x0008. For a simple button with
    // Create this reaches AddCondAction, which raises Exception.
    return Create ? AddCondAction(uint16_t(1u << Condition)) : nullptr;
}

bool TFlashButton::CompileButtonActions(TStream& Stream) {
    if (!Owner()) throw Exception("A button outside a movie cannot compile actions");
    // The compiler reads from the start, so a stream just written to, as in the text overload, is
    // rewound here.
    Stream.SetPosition(0);
    return Owner()->Compile([&](TBaseCompileContext& Context) { Context.CompileButtonActions(Stream, *this); });
}

bool TFlashButton::CompileButtonActionsFromText(const std::string& Text) {
    TMemoryStream stream;
    // The text goes in as raw bytes with no terminator; the position left at the end is reset by
    // CompileButtonActions.
    stream.WriteBuffer(Text.data(), int64_t(Text.size()));
    return CompileButtonActions(stream);
}

bool TFlashButton::CompileButtonActionsFromFile(const std::string& FileName) {
    TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
    return CompileButtonActions(stream);
}

void TFlashButton::ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) {
    TFlashVisualObject::ReadFromXML(Node, Settings);
    // Every sound record is made, so a button read from XML always writes its sound tag.
    struct SoundAttr {
        const char* Name;
        TSWFStartSound& (TFlashButton::*Get)();
    };
    static const SoundAttr sounds[] = {
        {"SndPress", &TFlashButton::GetPressSound},
        {"SndRelease", &TFlashButton::GetReleaseSound},
        {"SndRollOut", &TFlashButton::GetRollOutSound},
        {"SndRollOver", &TFlashButton::GetRollOverSound},
    };
    for (const SoundAttr& sound : sounds) {
        TSWFStartSound& record = (this->*sound.Get)();
        const std::string name = sound.Name;
        // A numeric attribute takes precedence over the named form Name + "Str"; a name the movie
        // does not know (id below 0) leaves SoundId as it was.
        if (Node.HasAttribute(name)) {
            record.SoundId = uint16_t(Node.Attributes(name).AsInteger());
        } else if (Node.HasAttribute(name + "Str") && Owner()) {
            const int32_t id = Owner()->FindNamedID(Node.Attributes(name + "Str").AsString());
            if (id >= 0) record.SoundId = uint16_t(id);
        }
    }
    Button_->ReadFromXML(Node, Settings);
    // The definition's reader may set ButtonId from the XML, so the builder's id is reapplied.
    Button_->ButtonId = GetCharacterID();
    // Records named by a registered name take that character's id.
    const IXMLNodeList children = Node.ChildNodes();
    // Counts only ButtonRecord elements, so other child nodes do not shift the pairing with the
    // definition's records; elements past the record list are skipped.
    int recordIndex = 0;
    for (int i = 0; i < children.Count(); ++i) {
        const IXMLNode child = children[i];
        if (child.NodeType() != TNodeType::ntElement || child.NodeName() != "ButtonRecord") continue;
        if (recordIndex < Button_->ButtonRecords.Count() && child.HasAttribute("IDStr") && Owner()) {
            const int32_t id = Owner()->FindNamedID(child.Attributes("IDStr").AsString());
            if (id >= 0) Button_->GetButtonRecord(recordIndex)->CharacterID = uint16_t(id);
        }
        ++recordIndex;
    }
    if (Node.HasAttribute("Depth") && Owner()) Owner()->PlaceObject(this, uint16_t(Node.Attributes("Depth").AsInteger()));
}
