/*
 * Reads and writes sprite tags and scene-and-label tags, in binary SWF form and in XML. A sprite's
 * body is walked record by record through a body reader limited to the tag. Each nested record
 * becomes a tag object from the factory and receives the settings it parses with: the SWF version,
 * the action parsing switch, and the compression of the last sound stream head. It then reads its
 * own bytes and is skipped to its declared end. A thread-local depth counter, raised by a guard,
 * limits how deep sprites may nest in binary reading and in both XML directions.
 */
#include "swf/SWFObjectsSprite.h"

#include "rtl/SysUtils.h"
#include "swf/SWFObjectsBodyReader.h"
#include "swf/SWFObjectsDoAction.h"
#include "swf/SWFObjectsFactory.h"
#include "swf/SWFObjectsPlace.h"
#include "swf/SWFObjectsSounds.h"

namespace {

// How deep the sprite being read or put into XML lies inside other sprites.
thread_local int SpriteNesting = 0;

// Counts one level of sprite nesting for as long as it lives. The constructor throws before
// incrementing when the depth already equals MaxNesting, so a failed guard leaves the counter
// unchanged. The destructor undoes the increment even when reading throws. Copying is deleted so
// one level can never be released twice.
class TNestingGuard {
public:
    TNestingGuard() {
        if (SpriteNesting >= TSWFDefineSprite::MaxNesting)
            throw EReadError(Format("DefineSprite: sprites nested more than %d deep", TSWFDefineSprite::MaxNesting));
        ++SpriteNesting;
    }
    ~TNestingGuard() { --SpriteNesting; }
    TNestingGuard(const TNestingGuard&) = delete;
    TNestingGuard& operator=(const TNestingGuard&) = delete;
};

// Reads a little-endian base-128 number of at most five bytes: seven value bits per byte, lowest
// group first, with the high bit meaning another byte follows. Example: bytes 0x96 0x01 give 0x16
// | (1 << 7) = 150.
uint32_t ReadEncodedU32(TSWFBodyReader& Reader) {
    uint32_t value = 0;
    for (int i = 0; i < 5; ++i) {
        const uint8_t byte = Reader.Byte();
        value |= uint32_t(byte & 0x7F) << (7 * i);
        if ((byte & 0x80) == 0) break;
    }
    return value;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// DefineSprite: SpriteId, FrameCount, nested tag records up to and including the End record.

void TSWFDefineSprite::Assign(const TBasedSWFObject& Source) {
    TSWFObject::Assign(Source);
    const auto& source = AssignSource<TSWFDefineSprite>(Source);
    SWFVersion = source.SWFVersion;
    SpriteId = source.SpriteId;
    FrameCount = source.FrameCount;
    ParseActions = source.ParseActions;
    // Each tag is rebuilt through the factory from its TagID, so the copy has the source's
    // concrete type, and then copies itself. The copies are appended, so tags already in
    // ControlTags stay in front of them.
    for (TBasedSWFObject* object : source.ControlTags) {
        // Movie-builder objects are not tags: they belong to the builder that wrote them.
        const auto* tag = dynamic_cast<const TSWFObject*>(object);
        if (!tag) continue;
        std::unique_ptr<TSWFObject> copy = TagIdToObject(int16_t(tag->TagID));
        copy->Assign(*tag);
        ControlTags.Add(std::move(copy));
    }
}

void TSWFDefineSprite::ReadFromStream(TBitsEngine& BE) {
    TSWFBodyReader reader(BE, BodySize, "DefineSprite");
    // The guard lives for the whole record loop, so a nested sprite reading inside it sees the
    // raised depth.
    TNestingGuard guard;
    SpriteId = reader.Word();
    FrameCount = reader.Word();
    // Compression from the most recent sound stream head in this sprite. A stream block needs it
    // to read its data; it stays 0 until a head has been read.
    uint8_t streamCompression = 0;
    // A record header needs two bytes. When fewer are left, the loop ends without adding an End
    // tag.
    while (reader.BytesLeft() >= 2) {
        const uint16_t header = reader.Word();
        // A zero header is the End record. It is stored so the list matches the file, and reading
        // stops here even if bytes remain.
        if (header == 0) {
            ControlTags.Add(TagIdToObject(0));
            break;
        }
        // Example: header 0x0085 gives code 2 and length 5. When the six low bits are all set
        // (63), the real length follows as a 32-bit value.
        const uint16_t code = header >> 6;
        uint32_t length = header & 0x3F;
        if (length == 0x3F) length = reader.DWord();
        // The position is taken after any long length, so start + length is the end of this
        // record's data.
        const int64_t start = reader.Position();
        // A length reaching past the end of the sprite's body is rejected before the nested tag is
        // created.
        if (length > reader.BytesLeft())
            reader.Fail(Format("the nested record of tag %d claims %u bytes, %d are left", int(code), length,
                               reader.BytesLeft()));

        std::unique_ptr<TSWFObject> tag = TagIdToObject(int16_t(code));
        tag->BodySize = length;
        // Settings are pushed into the nested object before it reads, because they change how it
        // parses its body.
        if (auto* doAction = dynamic_cast<TSWFDoAction*>(tag.get())) doAction->ParseActions = ParseActions;
        if (auto* block = dynamic_cast<TSWFSoundStreamBlock*>(tag.get())) block->StreamSoundCompression = streamCompression;
        if (auto* place = dynamic_cast<TSWFPlaceObject2*>(tag.get())) {
            place->SWFVersion = SWFVersion;
            place->ParseActions = ParseActions;
        }
        tag->ReadFromStream(reader.Engine());
        // Taken only after the head has read itself, so later blocks in this sprite use that
        // head's compression.
        if (auto* head = dynamic_cast<TSWFSoundStreamHead*>(tag.get())) streamCompression = head->StreamSoundCompression;
        // The next record starts where this one's length says, whatever its reader used.
        reader.Seek(start + length);
        ControlTags.Add(std::move(tag));
    }
}

void TSWFDefineSprite::WriteTagBody(TBitsEngine& BE) {
    BE.WriteWord(SpriteId);
    BE.WriteWord(FrameCount);
    for (TBasedSWFObject* object : ControlTags) object->WriteToStream(BE);
    // An End record is appended unless the list already ends with a library-level-0 tag with TagID
    // 0. A list read from a file, which keeps its End tag, is therefore not closed twice. An empty
    // list gets just the End record.
    const TBasedSWFObject* last = ControlTags.Count() > 0 ? ControlTags.Last() : nullptr;
    const auto* lastTag = dynamic_cast<const TSWFObject*>(last);
    if (!lastTag || lastTag->LibraryLevel() != 0 || lastTag->TagID != 0) BE.WriteWord(0);
}

void TSWFDefineSprite::ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) {
    TNestingGuard guard;
    SpriteId = uint16_t(Node.Attributes("ID").AsInteger());
    // FrameCount is not taken from the XML; it is recounted from the nested tags with TagID 1.
    FrameCount = 0;
    const IXMLNodeList children = Node.ChildNodes();
    for (int i = 0; i < children.Count(); ++i) {
        const IXMLNode child = children[i];
        if (child.NodeType() != TNodeType::ntElement) continue;
        std::unique_ptr<TSWFObject> tag = TagObjectByElementName(child.NodeName());
        // Elements whose name maps to no tag are skipped.
        if (!tag) continue;
        tag->ReadFromXML(child, Settings);
        if (tag->TagID == 1) ++FrameCount;
        if (auto* place = dynamic_cast<TSWFPlaceObject2*>(tag.get())) place->SWFVersion = SWFVersion;
        ControlTags.Add(std::move(tag));
    }
}

void TSWFDefineSprite::WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) {
    // Nested sprites write themselves through this same method, so the guard also bounds recursion
    // when writing XML.
    TNestingGuard guard;
    // FrameCount is not written, because ReadFromXML recounts it.
    Node.SetAttribute("ID", SpriteId);
    for (TBasedSWFObject* object : ControlTags) {
        auto* tag = dynamic_cast<TSWFObject*>(object);
        if (!tag) continue;   // builder objects have no XML form of their own
        tag->WriteToXML(Node.AddChild(TagElementName(*tag)), Settings);
    }
}

// ---------------------------------------------------------------------------------------------
// DefineSceneAndFrameLabelData: scene count (EncodedU32), per scene its frame offset (EncodedU32)
// and name; label count, per label its frame number and label. Strings are zero-terminated.

void TSWFDefineSceneAndFrameLabelData::Assign(const TBasedSWFObject& Source) {
    TSWFObject::Assign(Source);
    const auto& source = AssignSource<TSWFDefineSceneAndFrameLabelData>(Source);
    Scenes = source.Scenes;
    FrameLabels = source.FrameLabels;
}

void TSWFDefineSceneAndFrameLabelData::ReadFromStream(TBitsEngine& BE) {
    TSWFBodyReader reader(BE, BodySize, "DefineSceneAndFrameLabelData");
    // One loop reads both lists, scenes first, since both share the count-then-entries layout.
    for (std::vector<TSWFSceneEntry>* list : {&Scenes, &FrameLabels}) {
        const uint32_t count = ReadEncodedU32(reader);
        // Each entry takes at least a number byte and the string's terminator.
        reader.CheckCount(count, 2, list == &Scenes ? "scenes" : "frame labels");
        for (uint32_t i = 0; i < count; ++i) {
            TSWFSceneEntry entry;
            entry.Frame = ReadEncodedU32(reader);
            entry.Name = reader.String();
            list->push_back(std::move(entry));
        }
    }
}

void TSWFDefineSceneAndFrameLabelData::WriteTagBody(TBitsEngine& BE) {
    // Mirrors the reader: counts and frame numbers as EncodedU32, names zero-terminated, scenes
    // before labels.
    for (const std::vector<TSWFSceneEntry>* list : {&Scenes, &FrameLabels}) {
        BE.WriteEncodedU32(uint32_t(list->size()));
        for (const TSWFSceneEntry& entry : *list) {
            BE.WriteEncodedU32(entry.Frame);
            BE.WriteString(entry.Name);
        }
    }
}

void TSWFDefineSceneAndFrameLabelData::ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) {
    (void)Settings;
    const IXMLNodeList children = Node.ChildNodes();
    for (int i = 0; i < children.Count(); ++i) {
        const IXMLNode child = children[i];
        if (child.NodeType() != TNodeType::ntElement) continue;
        // Any element not named Scene is taken as a frame label. Scenes get frame offset 0,
        // because WriteToXML does not store it.
        if (child.NodeName() == "Scene")
            Scenes.push_back({child.Attributes("Name").AsString(), 0});
        else
            FrameLabels.push_back(
                {child.Attributes("Label").AsString(), uint32_t(child.Attributes("FrameNum").AsInteger())});
    }
}

void TSWFDefineSceneAndFrameLabelData::WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) {
    (void)Settings;
    // Scene frame offsets are not written out, so a scene read back from XML has offset 0.
    for (const TSWFSceneEntry& scene : Scenes) Node.AddChild("Scene").SetAttribute("Name", scene.Name);
    for (const TSWFSceneEntry& label : FrameLabels) {
        IXMLNode child = Node.AddChild("Frame");
        child.SetAttribute("FrameNum", int32_t(label.Frame));
        child.SetAttribute("Label", label.Name);
    }
}
