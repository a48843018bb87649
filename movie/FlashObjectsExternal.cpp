/*
 * Embeds a separately read SWF file into the host movie and writes its tags back out with the
 * host's. AddExternalMovieObject parses the embedded tags, can renumber their character ids, and
 * advances the host's id counter past them. In sprite mode a wrapping sprite uses the external
 * movie's own character id, and the renumbered ids start one past it. WriteToStream walks the
 * parsed tags in file order. It drops file-level tags, filters frame and display tags by Mode,
 * lets OnWriteTag veto tags and moves timeline tags into the sprite. It prefixes font names when
 * RenameFonts is set, writes everything else directly, and writes the sprite last.
 */
#include "movie/FlashObjectsExternal.h"

#include <algorithm>

#include "movie/FlashObjectsSprites.h"
#include "rtl/SysUtils.h"
#include "swf/SWFObjectsControl.h"
#include "swf/SWFObjectsFactory.h"
#include "swf/SWFObjectsFonts.h"
#include "swf/SWFObjectsFrame.h"
#include "swf/SWFObjectsRaw.h"
#include "swf/SWFObjectsSprite.h"
#include "swf/SWFObjectsTexts.h"

namespace {

constexpr uint16_t tagShowFrame = 1;

// The code a tag was read under: a raw-bytes tag stands for its real code.
uint16_t RealCode(const TSWFObject& Tag) {
    // A raw tag's own TagID need not be the record's code, so every filter below goes by the
    // stored code.
    if (const auto* raw = dynamic_cast<const TSWFByteCodeTag*>(&Tag)) return raw->RealTagID;
    return Tag.TagID;
}

// File-level tags that belong to the embedded file alone and never reach the host.
bool IsFileLevelTag(uint16_t Code) {
    switch (Code) {
        case 0: case 9: case 24: case 58: case 64: case 69: case 77: return true;
        default: return false;
    }
}

// Tags that show, remove or sound something on the timeline.
bool IsDisplayTag(uint16_t Code) {
    switch (Code) {
        case 4: case 5: case 15: case 26: case 28: case 70: return true;
        default: return false;
    }
}

// Tags that go into the wrapping sprite's timeline in sprite mode.
bool IsTimelineTag(uint16_t Code) {
    switch (Code) {
        case 4: case 5: case 12: case 15: case 18: case 19: case 26: case 28: case 43: case 45: case 70:
            return true;
        default:
            return false;
    }
}

// Tags that define one character id each.
bool IsCharacterDefinition(uint16_t Code) {
    switch (Code) {
        case 2: case 6: case 7: case 10: case 11: case 14: case 20: case 21: case 22: case 32: case 33:
        case 34: case 35: case 36: case 37: case 39: case 46: case 48: case 60: case 75: case 83: case 84:
            return true;
        default:
            return false;
    }
}

// A tag whose reader failed: its ids cannot be renumbered, so it would clash with the host's.
const TSWFByteCodeTag* FindDamagedTag(const TObjectList<TSWFTagInfo>& Tags) {
    auto damaged = [](const TBasedSWFObject* Object) -> const TSWFByteCodeTag* {
        const auto* raw = dynamic_cast<const TSWFByteCodeTag*>(Object);
        // Unknown tags are kept as raw bytes carrying SUnknownTagText; only a raw tag with any
        // other error text counts as damaged.
        return raw && raw->ErrorText != SUnknownTagText ? raw : nullptr;
    };
    for (const TSWFTagInfo* info : Tags) {
        if (const TSWFByteCodeTag* raw = damaged(info->TagObject)) return raw;
        // A sprite's control tags are checked as well, each only by whether it is a damaged raw
        // tag.
        if (const auto* sprite = dynamic_cast<const TSWFDefineSprite*>(info->TagObject))
            for (const TBasedSWFObject* object : sprite->ControlTags)
                if (const TSWFByteCodeTag* raw = damaged(object)) return raw;
    }
    return nullptr;
}

}  // namespace

// Inserts Prefix after the opening quote of the first quoted value following each case-insensitive
// "face", e.g. with prefix "12", face="Arial" becomes face="12Arial". The scan stops at the first
// "face" with no opening or no closing quote after it.
std::string PrefixHTMLFontFaces(const std::string& HTML, const std::string& Prefix) {
    std::string text = HTML;
    size_t position = 0;
    // Stops four characters before the end so substr always compares a full four-character window.
    while (position + 4 <= text.size()) {
        if (!SameText(text.substr(position, 4), "face")) {
            ++position;
            continue;
        }
        const size_t open = text.find_first_of("\"'", position + 4);
        if (open == std::string::npos) break;
        text.insert(open + 1, Prefix);
        // The closing quote must match the opening one, and the search starts past the inserted
        // prefix so a quote inside Prefix is never taken for it.
        const size_t close = text.find(text[open], open + 1 + Prefix.size());
        if (close == std::string::npos) break;
        // Resumes after the value so the prefixed name is not scanned again.
        position = close + 1;
    }
    return text;
}

// ---------------------------------------------------------------------------------------------
// The movie's external movies

TFlashExternalMovie* TFlashMovie::AddExternalMovie(const std::string& FileName, uint8_t Mode, bool Renumber) {
    return AddExternalMovieObject(std::make_unique<TFlashExternalMovie>(this, FileName), Mode, Renumber);
}

TFlashExternalMovie* TFlashMovie::AddExternalMovieFromStream(TMemoryStream& Stream, uint8_t Mode, bool Renumber) {
    return AddExternalMovieObject(std::make_unique<TFlashExternalMovie>(this, Stream), Mode, Renumber);
}

TFlashExternalMovie* TFlashMovie::AddExternalMovieObject(std::unique_ptr<TFlashExternalMovie> Movie, uint8_t Mode,
                                                         bool Renumber) {
    // Everything that can fail happens before the object joins the list.
    CheckIDLeft();
    const uint16_t id = CurrentID_;
    const bool spriteMode = Mode == TFlashExternalMovie::emSprite;
    TSWFStreamReader& reader = Movie->Reader();
    // The tags must be parsed before damaged tags can be looked for and characters counted.
    reader.ParseTags(true, true);
    if (Renumber) {
        if (const TSWFByteCodeTag* raw = FindDamagedTag(reader.Tags))
            throw EReadError(Format("The embedded movie cannot be renumbered: its tag %d is damaged (%s)",
                                    int(raw->RealTagID), raw->ErrorText.c_str()));
    }
    // The host's next id: past the embedded characters, with one id left unused after them.
    const uint32_t characters = Movie->CountCharacters();
    // Example: id 10, 5 characters, sprite mode gives 10 + 5 + 1 + 1 = 17: sprite at 10,
    // characters at 11 to 15, 16 unused. Without sprite mode it gives 16: characters at 10 to 14.
    const uint32_t nextID = uint32_t(id) + characters + 1 + (spriteMode ? 1 : 0);
    // Character ids are 16 bits, so a counter past 0xFFFF cannot be stored.
    if (nextID > 0xFFFF)
        throw Exception(Format("No character id is left for the %u characters of the embedded movie",
                               unsigned(characters)));

    Movie->Mode = Mode;
    // The reader reference taken above stays valid: it belongs to the object the list now owns.
    TFlashExternalMovie* added = static_cast<TFlashExternalMovie*>(AddObject(std::move(Movie), true));
    uint32_t afterRenumber = 0;
    if (Renumber) afterRenumber = added->RenumberIDs(uint16_t(id + (spriteMode ? 1 : 0)));
    // The larger of the counted and the renumbered result is kept, so no id used by either is
    // handed out again.
    CurrentID_ = uint16_t(std::max(nextID, afterRenumber));
    // The sprite starts with the embedded file's frame count.
    if (spriteMode) GetSpriteList().Add(&added->CreateSprite(reader.FrameCount()));
    return added;
}

// ---------------------------------------------------------------------------------------------
// TFlashExternalMovie

TFlashExternalMovie::TFlashExternalMovie(TFlashMovie* Movie, const std::string& FileName)
    : TFlashIDObject(Movie), Reader_(std::make_unique<TSWFStreamReader>()) {
    Reader_->LoadFromFile(FileName);
}

TFlashExternalMovie::TFlashExternalMovie(TFlashMovie* Movie, TStream& Stream)
    : TFlashIDObject(Movie), Reader_(std::make_unique<TSWFStreamReader>()) {
    // Rewinds first so the whole stream is read whatever the caller's position was.
    Stream.SetPosition(0);
    Reader_->LoadFromStream(Stream);
}

TFlashExternalMovie::~TFlashExternalMovie() = default;

void TFlashExternalMovie::Assign(const TBasedSWFObject& Source) {
    (void)Source;
    // An external movie cannot be copied by Assign; every call throws.
    throw EInvalidCast(SInvalidCast);
}

TFlashSprite& TFlashExternalMovie::CreateSprite(uint16_t FrameCount) {
    // Replaces any earlier sprite; the sprite shares the external movie's character id.
    Sprite_ = std::make_unique<TFlashSprite>(Owner());
    Sprite_->SetCharacterID(GetCharacterID());
    Sprite_->SetFrameCount(FrameCount);
    return *Sprite_;
}

uint16_t TFlashExternalMovie::CountCharacters() const {
    uint32_t count = 0;
    for (const TSWFTagInfo* info : Reader_->Tags) {
        if (IsCharacterDefinition(info->TagCode)) {
            ++count;
        } else if (const auto* import = dynamic_cast<const TSWFImportAssets*>(info->TagObject)) {
            // Each imported asset takes an id of its own, so it counts as one character.
            count += uint32_t(import->Assets.size());
        }
    }
    // Clamped so the 16-bit result cannot wrap; the caller's id check then sees at most 65535.
    return uint16_t(std::min<uint32_t>(count, 0xFFFF));
}

uint16_t TFlashExternalMovie::RenumberIDs(uint16_t FirstID) {
    return Reader_->RenumberCharacterIds(FirstID);
}

uint8_t TFlashExternalMovie::MinVersion() {
    // The highest MinVersion among the tags that reach the host, at least 1; file-level and
    // unparsed tags are left out because they are never written as parsed objects.
    uint8_t version = 1;
    for (TSWFTagInfo* info : Reader_->Tags) {
        if (!info->TagObject || IsFileLevelTag(RealCode(*info->TagObject))) continue;
        version = std::max(version, info->TagObject->MinVersion());
    }
    return version;
}

std::string& TFlashExternalMovie::OriginalText(const TSWFObject& Tag, const std::string& Current) {
    // The first call for a tag stores Current; later calls return that stored value and ignore
    // Current. Example: "Arial" written with prefix "123" becomes "123Arial", and a second write
    // with "456" gives "456Arial", not "456123Arial".
    return OriginalTexts_.try_emplace(&Tag, Current).first->second;
}

void TFlashExternalMovie::WriteToStream(TBitsEngine& BE) {
    HostFramesWritten_ = 0;
    // An empty tag list writes nothing, not even the sprite.
    if (Reader_->Tags.Count() == 0) return;
    // One prefix per write, shared by every font and HTML face renamed in it, so texts still name
    // the fonts they use.
    const std::string prefix = RenameFonts ? IntToStr(Random(65535)) : std::string();
    const bool spriteMode = Mode == emSprite;
    if (spriteMode) {
        if (Sprite_) {
            // Each write rebuilds the sprite's timeline from the tags, so the previous contents
            // and frame count are dropped.
            Sprite_->GetObjectList().Clear();
            Sprite_->SetFrameCount(0);
        } else {
            CreateSprite(0);
        }
    }

    TMemoryStream& body = Reader_->GetBodyStream();
    for (TSWFTagInfo* info : Reader_->Tags) {
        TSWFObject* tag = info->TagObject;
        if (!tag) {
            // Left unparsed: the record goes over as the file held it, as far as the body holds it.
            const int64_t start = std::min<int64_t>(info->Position, body.Size());
            // Clamped to the body, so a record reaching past its end is cut short and one starting
            // past it writes nothing.
            const int64_t size = std::min<int64_t>(info->GetFullSize(), body.Size() - start);
            // Byte-aligns the output before raw bytes are written.
            BE.FlushBits(true);
            BE.Stream->WriteBuffer(body.Memory() + start, size);
            continue;
        }
        const uint16_t code = RealCode(*tag);
        if (IsFileLevelTag(code)) continue;
        // Resource and no-frame-root modes drop frames; resource mode also drops display tags,
        // leaving only definitions and the other non-display tags.
        if (code == tagShowFrame && (Mode == emResource || Mode == emNoFrameRoot)) continue;
        if (Mode == emResource && IsDisplayTag(code)) continue;
        bool accept = true;
        // Sees only tags the filters above kept; setting accept to false drops the tag.
        if (OnWriteTag) OnWriteTag(*tag, accept);
        if (!accept) continue;

        if (code == tagShowFrame) {
            if (spriteMode) {
                // In sprite mode frames go to the sprite, so HostFramesWritten_ stays 0.
                Sprite_->ShowFrame(1);
            } else {
                tag->WriteToStream(BE);
                ++HostFramesWritten_;
            }
            continue;
        }
        if (spriteMode && IsTimelineTag(code)) {
            std::unique_ptr<TSWFObject> copy = tag->TagID == tagErrorTag
                                                   ? std::make_unique<TSWFByteCodeTag>()
                                                   : TagIdToObject(int16_t(tag->TagID));
            // The sprite gets its own copy of the tag, and the reader keeps its tag unchanged.
            copy->Assign(*tag);
            Sprite_->GetObjectList().Add(std::move(copy));
            continue;
        }
        if (RenameFonts) {
            if (auto* font2 = dynamic_cast<TSWFDefineFont2*>(tag)) {
                // Fonts without glyph shapes keep their names; only fonts carrying shapes are
                // renamed.
                if (font2->GlyphShapeTable.Count() > 0)
                    font2->FontName = prefix + OriginalText(*tag, font2->FontName);
            } else if (auto* fontInfo = dynamic_cast<TSWFDefineFontInfo*>(tag)) {
                if (!fontInfo->CodeTable.empty())
                    fontInfo->FontName = prefix + OriginalText(*tag, fontInfo->FontName);
            } else if (auto* editText = dynamic_cast<TSWFDefineEditText*>(tag)) {
                // Only HTML initial text is rewritten, through its face attributes; plain text has
                // none.
                if (editText->HasText && editText->HTML && !editText->InitialText.empty())
                    editText->InitialText = PrefixHTMLFontFaces(OriginalText(*tag, editText->InitialText), prefix);
            }
        }
        tag->WriteToStream(BE);
    }
    // The sprite follows the definitions it uses.
    if (spriteMode) Sprite_->WriteToStream(BE);
}
