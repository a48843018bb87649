// The movie built from an XML description: the root element's attributes set up the movie, each
// child element becomes a builder object, a placement, a frame or a plain SWF tag, and action
// elements are filled from action XML, ActionScript source or raw action bytes.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>

#include "movie/FlashObjects.h"
#include "movie/FlashObjectsActions.h"
#include "movie/FlashObjectsButtons.h"
#include "movie/FlashObjectsCanvas.h"
#include "movie/FlashObjectsExternal.h"
#include "movie/FlashObjectsFonts.h"
#include "movie/FlashObjectsImages.h"
#include "movie/FlashObjectsMorph.h"
#include "movie/FlashObjectsPlace.h"
#include "movie/FlashObjectsShapes.h"
#include "movie/FlashObjectsSounds.h"
#include "movie/FlashObjectsSprites.h"
#include "movie/FlashObjectsTexts.h"
#include "movie/FlashObjectsVideo.h"
#include "rtl/SysUtils.h"
#include "swf/SWFObjectsButtons.h"
#include "swf/SWFObjectsClipActions.h"
#include "swf/SWFObjectsDoAction.h"
#include "swf/SWFObjectsFactory.h"
#include "swf/SWFObjectsFonts.h"
#include "swf/SWFObjectsPlace.h"
#include "swf/SWFObjectsSounds.h"
#include "swf/SWFObjectsSprite.h"
#include "swf/SWFXMLTools.h"

namespace {

// Element names of the builder, in the order the reader switches on (index + 1).
constexpr std::array<const char*, 19> BuilderElementNames = {
    "Frame",   "Place", "Remove", "Shape",           "Sprite",     "Actions",    "Image",
    "Font",    "Text",  "Sound",  "BackgroundSound", "StartSound", "Button",     "Video",
    "PlaceVideo", "MorphShape", "Metafile", "ExternalSWF", "InitActions"};

// Looks the name up without regard to case and returns its 1-based position in
// BuilderElementNames, so "placevideo" gives 15; 0 means the name is not a builder element, and
// the reader then tries it as a plain SWF tag.
int BuilderElementIndex(const std::string& Name) {
    for (size_t i = 0; i < BuilderElementNames.size(); ++i)
        if (SameText(Name, BuilderElementNames[i])) return int(i) + 1;
    return 0;
}

// Restores the process-wide XML unit scale when reading ends, however it ends.
class TUnitScaleScope {
public:
    // The global value is saved before the new scale is set, and the destructor puts it back even
    // when an exception leaves the reader; copying is deleted so the restore happens exactly once.
    explicit TUnitScaleScope(uint8_t Scale) : Saved_(XMLUnitScale) { XMLUnitScale = Scale; }
    ~TUnitScaleScope() { XMLUnitScale = Saved_; }
    TUnitScaleScope(const TUnitScaleScope&) = delete;
    TUnitScaleScope& operator=(const TUnitScaleScope&) = delete;

private:
    uint8_t Saved_;
};

// Frees the name list when reading ends, however it ends.
class TNamedIDsScope {
public:
    // Holds a reference to the movie's own pointer, so each read starts with a fresh, empty name
    // list and the list exists only while reading runs.
    explicit TNamedIDsScope(std::unique_ptr<TStringList>& List) : List_(List) { List_ = std::make_unique<TStringList>(); }
    ~TNamedIDsScope() { List_.reset(); }
    TNamedIDsScope(const TNamedIDsScope&) = delete;
    TNamedIDsScope& operator=(const TNamedIDsScope&) = delete;

private:
    std::unique_ptr<TStringList>& List_;
};

// Clamps before converting, because a negative or too large double has no uint16_t value; the
// fraction is then cut off: -3 gives 0, 70000 gives 65535, 2.7 gives 2.
uint16_t ClampToWord(double Value) { return uint16_t(std::clamp(Value, 0.0, 65535.0)); }

// The embed mode of an "ExternalSWF" element's "Type". A missing or unknown type embeds like ROOT,
// so that the embedded frames count as frames of the movie.
uint8_t ExternalMode(const std::string& Type) {
    // The position of the matched name is returned as the mode, so "SPRITE" gives 3; the order of
    // this list must match the mode numbering.
    static const std::array<const char*, 4> names = {"ROOT", "RESOURCE", "NOFRAMEROOT", "SPRITE"};
    // Upper-casing once makes the match case-insensitive against the upper-case names.
    const std::string upper = UpperCase(Type);
    for (size_t i = 0; i < names.size(); ++i)
        if (upper == names[i]) return uint8_t(i);
    return TFlashExternalMovie::emRoot;
}

// The kinds of action sources. The clip-event and button-event kinds add 10 and 20.
constexpr int akXML = 0;
constexpr int akScript = 1;
constexpr int akByteCode = 2;
// ReadActionsXML returns before adding any offset to akNone, so the sums 9 and 19 never occur.
constexpr int akNone = -1;

// "FileType" wins over "CodeType"; only "FileType" knows "bytecode", and "XML" is accepted only
// there. An unknown value gives akNone, which makes the node be skipped without failure; with
// neither attribute the node holds action XML.
int ActionKind(const IXMLNode& Node) {
    if (Node.HasAttribute("FileType")) {
        const std::string type = Node.Attributes("FileType").AsString();
        if (SameText(type, "AC") || SameText(type, "XML")) return akXML;
        if (SameText(type, "AS")) return akScript;
        if (SameText(type, "bytecode")) return akByteCode;
        return akNone;
    }
    if (Node.HasAttribute("CodeType")) {
        const std::string type = Node.Attributes("CodeType").AsString();
        if (SameText(type, "AC")) return akXML;
        if (SameText(type, "AS")) return akScript;
        return akNone;
    }
    return akXML;
}

}  // namespace

// A "Flash" root defaults to compressed, an "SWF" root does not; with neither root nothing is read
// and false is returned. The result is also false when any element raised a warning or any action
// source failed to compile.
bool TFlashMovie::ReadFromXML(const IXMLNode& Node, bool ReadHeader) {
    IXMLNode root = Node.ChildNodes().FindNode("Flash");
    bool compressedDefault = true;
    if (root.IsNull()) {
        root = Node.ChildNodes().FindNode("SWF");
        compressedDefault = false;
    }
    if (root.IsNull()) return false;

    // The name list lives for this call only; the scope object frees it on every way out.
    TNamedIDsScope names(NamedIDs_);
    bool result = true;
    // Cleared here so a failure from an earlier read does not fail this one.
    XMLActionsFailed_ = false;
    TXMLReadWriteSettings& settings = XMLSettings();

    const std::string coord = VarToStr(ReadXMLAttr(root, "SystemCoord", ""));
    // Every value except "Twips", a missing attribute included, passes true.
    SetSystemCoord(!SameText(coord, "Twips"));
    // Builder objects scale their own coordinates by the movie's unit; plain tags read twips.
    TUnitScaleScope scale(1);

    // Clear is called only on this path; without ReadHeader the movie keeps its rectangle, rate,
    // version and existing objects, and the elements are added to them.
    if (ReadHeader) {
        SetMovieRect(Rect(root.Attributes("XMin").AsInteger(), root.Attributes("YMin").AsInteger(),
                          root.Attributes("XMax").AsInteger(), root.Attributes("YMax").AsInteger()));
        SetFrameRate(float(root.Attributes("FPS").AsDouble()));
        SetVersion(uint8_t(root.Attributes("Version").AsInteger()));
        // The default comes from which root element was found.
        SetCompressed(ReadXMLAttr(root, "Compressed", compressedDefault).AsBool());
        Clear();
    }
    // Applied whether or not the header was read.
    if (root.HasAttribute("BgColor")) GetBackgroundColor().SetRGB(ReadXMLColorRGB(root, "BgColor"));

    const std::vector<IXMLNode> elements = XMLChildElements(root);
    const int32_t count = int32_t(elements.size());
    for (int32_t i = 0; i < count; ++i) {
        const IXMLNode& element = elements[size_t(i)];
        // The percentage is based on the element just started: the first of 3 elements reports 33.
        // The loop runs only when count is at least 1, so there is no division by zero.
        if (OnProgress) OnProgress(this, int32_t(Round(double(i + 1) / count * 100)), TSWFProgressKind::ReadXML);
        bool proceed = true;
        // The handler can clear proceed to skip the element completely, before any object is
        // created for it.
        if (OnReadXMLNode) OnReadXMLNode(this, element, proceed);
        if (!proceed) continue;

        // The same warning for every element that cannot be read; reading goes on.
        auto warn = [&] {
            result = false;
            if (OnWarning) OnWarning(Format("Error reading node: %d\r %s", i, element.XML()));
        };

        switch (BuilderElementIndex(element.NodeName())) {
            case 1: {   // Frame
                // "Repeat" wins over "Time". "Time" is divided by 100 and scaled by the frame
                // rate: 250 at 12 fps gives 30 frames. Both are clamped into a word.
                uint16_t frames = 1;
                if (element.HasAttribute("Repeat"))
                    frames = ClampToWord(element.Attributes("Repeat").AsDouble());
                else if (element.HasAttribute("Time"))
                    frames = ClampToWord(Round(element.Attributes("Time").AsDouble() / 100.0 * GetFrameRate()));
                // The label is stored in FrameLabel before ShowFrame writes the frames.
                if (element.HasAttribute("Label")) FrameLabel = element.Attributes("Label").AsString();
                ShowFrame(frames);
                break;
            }
            case 2: {   // Place
                // With neither attribute the id stays 0, which never takes the sprite-wrapping
                // path below.
                int32_t id = 0;
                if (element.HasAttribute("IDStr"))
                    id = FindNamedID(element.Attributes("IDStr").AsString());
                else if (element.HasAttribute("ID"))
                    id = element.Attributes("ID").AsInteger();
                // Wrapping happens only when the element has "EventActions", the id is at least 1
                // (a failed name lookup falls below that) and the id is not already a sprite of
                // the movie.
                const bool wrap = !element.ChildNodes().FindNode("EventActions").IsNull() && id >= 1 &&
                                  !GetSpriteList().FindByID(uint16_t(id));
                if (!wrap) {
                    TFlashPlaceObject* place = PlaceObject(nullptr, 0);
                    // Action elements found while the placement reads are handed to ReadActionsXML
                    // when the sender is a based SWF object.
                    place->PlaceRecord().OnReadActions = [this](TObject* Sender, const IXMLNode& ActionNode) {
                        if (auto* target = dynamic_cast<TBasedSWFObject*>(Sender)) ReadActionsXML(*target, ActionNode);
                    };
                    place->ReadFromXML(element, settings);
                    break;
                }
                // Clip events need a sprite: the character goes into a new one, which is placed
                // where the element says, with the element's name and its clip events.
                struct TModeScope {
                    TXMLReadWriteSettings& S;
                    ~TModeScope() { S.PlacementMode = 0; }
                } mode{settings};
                settings.PlacementMode = 1;
                TFlashSprite* sprite = AddSprite(nullptr);
                // The inner placement starts at depth 0 inside the new sprite; reading the element
                // gives it its real depth, which the outer placement of the sprite then takes
                // over.
                TFlashPlaceObject* inner = sprite->PlaceObjectAtDepth(0);
                inner->ReadFromXML(element, settings);
                settings.PlacementMode = 2;
                TFlashPlaceObject* outer = PlaceObject(sprite, inner->GetDepth());
                TSWFPlaceObject3& innerRecord = inner->PlaceRecord();
                // The name and class name move from the inner placement to the outer one and are
                // cleared on the inner, so only the placement in the movie carries them.
                if (!innerRecord.Name.empty()) {
                    outer->SetName(innerRecord.Name);
                    innerRecord.SetName("");
                }
                if (!innerRecord.ClassName.empty()) {
                    outer->PlaceRecord().SetClassName(innerRecord.ClassName);
                    innerRecord.SetClassName("");
                }
                outer->PlaceRecord().OnReadActions = [this](TObject* Sender, const IXMLNode& ActionNode) {
                    if (auto* target = dynamic_cast<TBasedSWFObject*>(Sender)) ReadActionsXML(*target, ActionNode);
                };
                // The same element is read a second time, now in placement mode 2, with its event
                // actions going to the outer placement.
                outer->ReadFromXML(element, settings);
                break;
            }
            case 3: {   // Remove
                uint16_t depth = 0;
                if (element.HasAttribute("IDStr")) {
                    // The name's entry holds the depth in its high 16 bits once it was placed.
                    depth = 0xFFFF;
                    const std::string name = element.Attributes("IDStr").AsString();
                    for (int n = 0; n < NamedIDs_->Count(); ++n) {
                        if (!SameText(NamedIDs_->Strings(n), name)) continue;
                        // Example: an entry whose object value is 0x00050012 gives depth 5; the
                        // low 16 bits are ignored here.
                        depth = uint16_t(uint32_t(ObjectToInt(NamedIDs_->Objects(n))) >> 16);
                        break;
                    }
                } else {
                    depth = uint16_t(element.Attributes("Depth").AsInteger());
                }
                RemoveObject(depth, nullptr);
                break;
            }
            case 4: AddShape(nullptr)->ReadFromXML(element, settings); break;
            case 5: AddSprite(nullptr)->ReadFromXML(element, settings); break;
            case 6:
                // A failed action source marks the whole read as failed but does not stop it.
                if (!ReadActionsXML(GetFrameActions(), element)) XMLActionsFailed_ = true;
                break;
            case 7: AddImage("")->ReadFromXML(element, settings); break;
            case 8: AddFont()->ReadFromXML(element, settings); break;
            case 9: AddText()->ReadFromXML(element, settings); break;
            case 10:   // Sound
                // With "AsBackground" the file only loads the movie's background sound; no sound
                // object is added.
                if (ReadXMLAttr(element, "AsBackground", false).AsBool())
                    GetBackgroundSound().LoadSound(settings.ExpandPath(dkSound, element.Attributes("File").AsString()));
                else
                    AddSound("")->ReadFromXML(element, settings);
                break;
            case 11:   // BackgroundSound
                GetBackgroundSound().LoadSound(settings.ExpandPath(dkSound, element.Attributes("File").AsString()));
                break;
            case 12: ReadStartSoundXML(element); break;
            case 13:
                // "TrackAsMenu" defaults to false and "Advance" to true.
                AddButton(ReadXMLAttr(element, "TrackAsMenu", false).AsBool(),
                          ReadXMLAttr(element, "Advance", true).AsBool())
                    ->ReadFromXML(element, settings);
                break;
            case 14:
                AddVideo(settings.ExpandPath(dkVideo, element.Attributes("File").AsString()))
                    ->ReadFromXML(element, settings);
                break;
            // The video is left null here; the placement's own reader finds it by "IDStr" or by
            // its character id.
            case 15: PlaceVideo(nullptr, 0)->ReadFromXML(element, settings); break;
            case 16: AddMorphShape(nullptr)->ReadFromXML(element, settings); break;
            case 17: {   // Metafile, drawn through the canvas into the element's rectangle
                TMetafile metafile;
                metafile.LoadFromFile(settings.ExpandPath(dkImage, element.Attributes("File").AsString()));
                // Each missing coordinate defaults to 0.
                const TRect rect{ReadXMLAttr(element, "XMin", 0).AsInteger(), ReadXMLAttr(element, "YMin", 0).AsInteger(),
                                 ReadXMLAttr(element, "XMax", 0).AsInteger(), ReadXMLAttr(element, "YMax", 0).AsInteger()};
                TFlashCanvas& canvas = GetCanvas();
                canvas.DrawMetafile(rect, metafile, true);
                // A missing "Depth" places the drawing at depth 1.
                canvas.PlaceResult(uint16_t(ReadXMLAttr(element, "Depth", 1).AsInteger()), true);
                break;
            }
            case 18: {   // ExternalSWF
                // "Renum" defaults to true; "Start" is read only when renumbering is on.
                const bool renumber = ReadXMLAttr(element, "Renum", true).AsBool();
                const uint8_t mode = ExternalMode(VarToStr(ReadXMLAttr(element, "Type", "")));
                TFlashExternalMovie* external = AddExternalMovie(
                    settings.ExpandPath(dkNotIdent, element.Attributes("File").AsString()), mode, renumber);
                // Only the sprite mode reads further attributes from the element.
                if (mode == TFlashExternalMovie::emSprite) external->ReadFromXML(element, settings);
                if (renumber && element.HasAttribute("Start"))
                    external->RenumberIDs(uint16_t(element.Attributes("Start").AsInteger()));
                break;
            }
            // Ignored at movie level.
            case 19: break;   // InitActions belong to sprites
            default: {
                // A name that is no known tag gives no object and is passed over with no warning.
                std::unique_ptr<TSWFObject> tag = TagObjectByElementName(element.NodeName());
                if (!tag) break;
                try {
                    // Unlike the placement handlers above, this handler marks the read as failed
                    // when an action source does not compile.
                    auto reader = [this](TObject* Sender, const IXMLNode& ActionNode) {
                        if (auto* target = dynamic_cast<TBasedSWFObject*>(Sender)) {
                            if (!ReadActionsXML(*target, ActionNode)) XMLActionsFailed_ = true;
                        }
                    };
                    // Each cast is tried independently, so a tag matching several types gets each
                    // setting; the version is set before the tag reads the element.
                    if (auto* button = dynamic_cast<TSWFBasedButton*>(tag.get())) button->OnReadActions = reader;
                    if (auto* doAction = dynamic_cast<TSWFDoAction*>(tag.get())) doAction->OnReadXML = reader;
                    if (auto* place = dynamic_cast<TSWFPlaceObject2*>(tag.get())) {
                        place->OnReadActions = reader;
                        place->SWFVersion = Version();
                    }
                    if (auto* fontInfo = dynamic_cast<TSWFDefineFontInfo*>(tag.get())) fontInfo->SWFVersion = Version();
                    if (auto* sprite = dynamic_cast<TSWFDefineSprite*>(tag.get())) sprite->SWFVersion = Version();
                    if (auto* font2 = dynamic_cast<TSWFDefineFont2*>(tag.get())) font2->SWFVersion = Version();
                    tag->ReadFromXML(element, settings);
                    // The tag joins the object list only after it read without an exception;
                    // otherwise the unique_ptr frees it.
                    GetObjectList().Add(std::move(tag));
                } catch (const std::exception&) {
                    warn();
                }
                break;
            }
        }
    }
    return result && !XMLActionsFailed_;
}

// Chooses where actions go by the target's type, then fills them from the chosen source. Returns
// false only when compiling a script fails; nothing to do, or no place for the actions, counts as
// success.
bool TFlashMovie::ReadActionsXML(TBasedSWFObject& Target, const IXMLNode& Node) {
    int kind = ActionKind(Node);
    // An unknown source type is skipped as success.
    if (kind == akNone) return true;
    TXMLReadWriteSettings& settings = XMLSettings();
    // The name comparison is case-sensitive.
    const bool isActionsNode = Node.NodeName() == "Actions";

    TSWFActionList* list = nullptr;
    TSWFPlaceObject2* placeTag = nullptr;
    TSWFBasedButton* buttonTag = nullptr;
    // The casts are tried in this order and the first match decides.
    if (auto* script = dynamic_cast<TFlashActionScript*>(&Target)) {
        list = &script->Actions();
    } else if (auto* button = dynamic_cast<TFlashButton*>(&Target)) {
        buttonTag = &button->GetButton();
        // A builder button always takes button events, through its inner button tag.
        kind += 20;
    } else if (auto* doAction = dynamic_cast<TSWFDoAction*>(&Target)) {
        list = &doAction->Actions();
    } else if (auto* place = dynamic_cast<TSWFPlaceObject2*>(&Target)) {
        placeTag = place;
        // Any element other than "Actions" holds clip events; an "Actions" element fills the last
        // clip action record, and with no record there is nothing to fill.
        if (!isActionsNode) {
            kind += 10;
        } else {
            TSWFClipActions& clipActions = place->GetClipActions();
            if (clipActions.Count() == 0) return true;
            list = clipActions.GetRecord(clipActions.Count() - 1);
        }
    } else if (auto* button2 = dynamic_cast<TSWFDefineButton2*>(&Target)) {
        buttonTag = button2;
        // Likewise an "Actions" element fills the last condition action, if there is one; other
        // elements hold button events.
        if (isActionsNode) {
            if (button2->CondActions.Count() == 0) return true;
            list = button2->CondActions.Last();
        } else {
            kind += 20;
        }
    } else if (auto* button1 = dynamic_cast<TSWFDefineButton*>(&Target)) {
        list = &button1->Actions;
    }
    // A target of another type takes no actions.
    if (!list && !placeTag && !buttonTag) return true;

    // With "File" the source is the expanded file path; otherwise it is the node itself.
    const std::string fileName =
        Node.HasAttribute("File") ? settings.ExpandPath(dkActions, Node.Attributes("File").AsString()) : std::string();
    // The XML to read actions from: the named file's document element, or the node itself.
    TXMLDocument document;
    // The document is declared outside the lambda so the node it returns stays valid until this
    // function returns.
    auto xmlSource = [&]() -> IXMLNode {
        if (fileName.empty()) return Node;
        document.LoadFromFile(fileName);
        return document.DocumentElement();
    };
    // A named file's whole content becomes the script text.
    auto sourceText = [&]() -> std::string {
        if (fileName.empty()) return Node.Text();
        TMemoryStream file;
        file.LoadFromFile(fileName);
        return std::string(reinterpret_cast<const char*>(file.Memory()), size_t(file.Size()));
    };

    switch (kind) {
        case akXML:
            if (!list) return true;
            ReadActionListFromXML(Node, *list, settings);
            return true;
        case akScript: {
            if (!list) return true;
            // The script compiles into the chosen list, and its success is the result.
            TFlashActionScript script(this, list);
            return script.CompileFromString(sourceText());
        }
        case akByteCode: {
            // Raw byte code needs both a list and a file; the file's bytes become a single
            // byte-code action.
            if (!list || fileName.empty()) return true;
            TFlashActionScript script(this, list);
            TMemoryStream file;
            file.LoadFromFile(fileName);
            TSWFActionByteCode* code = script.EmitByteCode("");
            code->Data.assign(file.Memory(), file.Memory() + file.Size());
            return true;
        }
        case akXML + 10: {
            // The handler stays off while the records are read, so each record reads its own
            // action elements.
            TSWFReadXMLEvent handler = std::move(placeTag->OnReadActions);
            placeTag->OnReadActions = nullptr;
            try {
                placeTag->ReadClipActionsXML(xmlSource(), settings);
            } catch (...) {
                placeTag->OnReadActions = std::move(handler);
                throw;
            }
            placeTag->OnReadActions = std::move(handler);
            return true;
        }
        case akScript + 10: {
            // A scratch placement compiles the text; its clip actions are copied to the tag, and
            // the flag set, only when it produced at least one.
            TFlashPlaceObject place(this, 0, nullptr);
            if (!place.CompileClipActionsFromText(sourceText())) return false;
            TSWFPlaceObject3& compiled = place.PlaceRecord();
            if (compiled.ClipActions() && compiled.ClipActions()->Count() > 0) {
                placeTag->GetClipActions().Assign(*compiled.ClipActions());
                placeTag->PlaceFlagHasClipActions = true;
            }
            return true;
        }
        case akXML + 20: {
            const IXMLNode source = xmlSource();
            if (auto* button2 = dynamic_cast<TSWFDefineButton2*>(buttonTag)) {
                for (const IXMLNode& child : XMLChildElements(source)) {
                    if (child.NodeName() != "Actions") continue;
                    TSWFButtonCondAction& action =
                        button2->AddCondAction(ButtonConditionNamesToSet(child.Attributes("Event").AsString()));
                    if (child.HasAttribute("KeyCode"))
                        action.KeyCode = uint8_t(child.Attributes("KeyCode").AsInteger()) & 0x7F;
                    ReadActionListFromXML(child, action, settings);
                }
            } else {
                // A button without condition actions reads the source into its single action list.
                ReadActionListFromXML(source, buttonTag->Actions, settings);
            }
            return true;
        }
        case akScript + 20: {
            // A builder button compiles the text itself.
            if (auto* button = dynamic_cast<TFlashButton*>(&Target)) return button->CompileButtonActionsFromText(sourceText());
            auto* button2 = dynamic_cast<TSWFDefineButton2*>(buttonTag);
            if (!button2) return true;
            // A scratch button compiles; its condition actions then move to the tag.
            TFlashButton scratch(this, button2->TrackAsMenu, true);
            if (!scratch.CompileButtonActionsFromText(sourceText())) return false;
            TSWFDefineButton2* compiled = scratch.GetButton2();
            while (compiled && compiled->CondActions.Count() > 0)
                button2->CondActions.Add(compiled->CondActions.Extract(0));
            return true;
        }
        default:
            // Raw bytes as clip or button events have no place to go.
            return true;
    }
}

// A name that is not found gives id 0 through the max, as does a node with neither attribute; the
// id is cut to 16 bits before the sound is started.
TSWFStartSound* TFlashMovie::ReadStartSoundXML(const IXMLNode& Node) {
    int32_t id = 0;
    if (Node.HasAttribute("IDStr"))
        id = std::max(FindNamedID(Node.Attributes("IDStr").AsString()), 0);
    else if (Node.HasAttribute("ID"))
        id = Node.Attributes("ID").AsInteger();
    TSWFStartSound* sound = StartSound(uint16_t(id));
    sound->ReadFromXML(Node, XMLSettings());
    return sound;
}
