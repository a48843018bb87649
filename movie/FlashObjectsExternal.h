// Another SWF embedded into the movie being built: its tags are read with the SWF reader, its
// character ids can be moved above the host's ids, and when the host is written the embedded tags
// go into the host's body, into its own timeline or into a wrapping sprite.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "movie/FlashObjects.h"
#include "rtl/Classes.h"
#include "swf/SWFStreamReader.h"

class TFlashSprite;

class TFlashExternalMovie : public TFlashIDObject {
public:
    // Embed modes (Mode).
    static constexpr uint8_t emRoot = 0;          // the embedded frames become frames of the host
    static constexpr uint8_t emResource = 1;      // definitions and other non-display tags only
    static constexpr uint8_t emNoFrameRoot = 2;   // like emRoot without ShowFrames: all in one frame
    static constexpr uint8_t emSprite = 3;        // definitions to the host, the timeline to a sprite

    // Reads the SWF file; a file that is not a readable SWF raises EReadError (or the
    // decompressor's error) and no object is made.
    TFlashExternalMovie(TFlashMovie* Movie, const std::string& FileName);
    // The same for the SWF held in Stream from its start; the stream may be freed afterwards.
    TFlashExternalMovie(TFlashMovie* Movie, TStream& Stream);
    ~TFlashExternalMovie() override;

    // An embedded movie is not copied; EInvalidCast.
    void Assign(const TBasedSWFObject& Source) override;
    // The highest version among the embedded tags.
    uint8_t MinVersion() override;
    // Writes the embedded tags into the host's body as the mode says; nothing when there are none.
    void WriteToStream(TBitsEngine& BE) override;
    std::string ClassName() const override { return "TFlashExternalMovie"; }

    // Number of character ids the embedded SWF defines (imported assets count one each).
    uint16_t CountCharacters() const;
    // Gives the embedded characters the ids FirstID, FirstID + 1, ... in tag order; every
    // reference follows. Result: the next free id.
    uint16_t RenumberIDs(uint16_t FirstID);
    // ShowFrame tags the last write put into the host's own timeline.
    uint16_t HostFramesWritten() const { return HostFramesWritten_; }

    uint8_t Mode = emRoot;
    // True from construction: embedded font names get a random decimal prefix on each write, so
    // that they cannot clash with the host's fonts. The prefix always goes in front of the name
    // the embedded file gave, so writing the host again does not stack prefixes.
    bool RenameFonts = true;
    // Called for every parsed tag the mode keeps, before it is written; Accept false drops it.
    std::function<void(TSWFObject& Tag, bool& Accept)> OnWriteTag;

    TSWFStreamReader& Reader() { return *Reader_; }
    // The wrapping sprite of sprite mode; nullptr otherwise.
    TFlashSprite* Sprite() const { return Sprite_.get(); }
    // Makes the wrapping sprite (owned here) with this object's id and FrameCount frames.
    TFlashSprite& CreateSprite(uint16_t FrameCount);

private:
    // The name or text a renamed tag had in the embedded file.
    std::string& OriginalText(const TSWFObject& Tag, const std::string& Current);

    std::unique_ptr<TSWFStreamReader> Reader_;
    std::unique_ptr<TFlashSprite> Sprite_;
    std::map<const TSWFObject*, std::string> OriginalTexts_;
    uint16_t HostFramesWritten_ = 0;
};

// Puts Prefix right after the opening quote of every face="..." (or '...') attribute of an HTML
// text; "face" is found in any case.
std::string PrefixHTMLFontFaces(const std::string& HTML, const std::string& Prefix);
