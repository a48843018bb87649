// The tags of an FLV file, as NetStream plays them: the header's audio and video flags, then
// each tag's type, time and data with its audio or video header fields, and the script data
// named onMetaData in AMF0. The reader keeps offsets into the caller's bytes, never copies.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/media/SWFPlayerLoadAMF.h"
#include "rtl/SysUtils.h"

struct TFLVTag {
    uint8_t Type = 0;          // 8 audio, 9 video, 18 script data
    uint32_t Timestamp = 0;    // ms, with the extension byte as its high 8 bits
    size_t DataOffset = 0;     // the tag's data in the file
    size_t DataSize = 0;
    // Audio: format (2 MP3, 6 Nellymoser, 10 AAC, ...), rate code, 16-bit, stereo.
    uint8_t SoundFormat = 0, SoundRate = 0;
    bool Sound16Bit = false, SoundStereo = false;
    // Video: frame type (1 key frame, 2 inter frame, ...) and codec (2 H.263, 3 screen video,
    // 4 VP6, 5 VP6 with alpha, 7 AVC).
    uint8_t FrameType = 0, CodecId = 0;
};

struct TFLVFile {
    bool HasAudio = false, HasVideo = false;
    std::vector<TFLVTag> Tags;
    bool HasMetaData = false;
    TAMFValue MetaData;        // the value of the first onMetaData script tag
};

// False with a reason when the header is not an FLV header. A tag cut short ends the file there:
// the tags before it stay, as a player plays a file that is still being written. A tag whose
// data is empty, or script data that is not valid AMF0, is kept without its fields.
bool ReadFLV(const TBytes& Data, TFLVFile& Result, std::string& Error);

// The audio of an FLV file as stereo at the sound output's rate, each tag's samples placed at its
// time (silence fills a gap): PCM, ADPCM, MP3, Nellymoser and AAC. Stops at MaxSeconds; tags of
// other formats, or of a codec the library lacks, give nothing.
std::vector<int16_t> DecodeFLVAudio(const TBytes& File, const TFLVFile& Flv, double MaxSeconds);

// The video of an FLV file decoded as its stream plays (SWFPlayerVideo.cpp): the picture of the
// last frame whose time is not after the one asked for, premultiplied ARGB. Decoding goes forward
// a frame at a time; going back, or far ahead, starts again at the key frame before. Frames of a
// codec other than the first frame's are left out. Without the codec library, or for a codec it
// has no decoder for, there is no picture.
class TFLVVideo {
public:
    TFLVVideo(const TBytes& File, const TFLVFile& Flv);
    // Null while there is no picture; Index is the frame shown.
    const std::vector<uint32_t>* PictureAt(double Ms, int& Width, int& Height, int32_t& Index);
    bool Empty() const;

private:
    struct TState;
    std::shared_ptr<TState> State;
};
