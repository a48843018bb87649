/*
 * TFlashVideo wraps an FLV file scanned by TFLVData and writes only the DefineVideoStream tag. Its
 * frames come from TFlashPlaceVideo entries, held in the movie's or a sprite's place-video list
 * with StartFrame set to the frame count at placement. WriteFrame is called once per frame. In the
 * default path it writes any sound stream head or block, then a VideoFrame tag whose data callback
 * copies the frame's bytes out of the FLV file, then a placement: a new place at the start frame
 * and a move with ratio afterwards. NextAudioFrame_, SeekSamples_ and the sample counts carry
 * state from one frame to the next. WriteSoundHead, at the start frame, resets them before any
 * block is written.
 */
#include "movie/FlashObjectsVideo.h"

#include <algorithm>

#include "movie/FlashObjects.h"
#include "movie/FlashObjectsSprites.h"
#include "rtl/SysUtils.h"
#include "swf/SWFObjectsSounds.h"
#include "swf/SWFXMLTools.h"

namespace {

// Tag code for a stream sound block and the two sound format codes this file handles; other
// formats get a head but no blocks.
constexpr uint16_t tagSoundStreamBlock = 19;
constexpr uint8_t sndMP3 = 2;
constexpr uint8_t sndNellymoser = 6;

// Copies Size bytes at Offset of the FLV file into BE's stream. A file that no longer holds them
// (cut short since it was scanned) is an error, not a short frame.
void CopyFileBytes(TStream& File, int64_t Offset, int64_t Size, TBitsEngine& BE) {
    // A zero or negative size writes nothing and does not touch the file position.
    if (Size <= 0) return;
    if (Offset < 0 || Offset + Size > File.Size())
        throw EReadError("The FLV file ends inside the data of a frame");
    File.SetPosition(Offset);
    BE.Stream->CopyFrom(File, Size);
}

// Samples in one MP3 frame, from the version (bits 20-19) and layer (bits 18-17) of its header.
int32_t MP3FrameSamples(uint32_t Header) {
    const uint32_t version = (Header >> 19) & 3;   // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    const uint32_t layer = (Header >> 17) & 3;     // 1 Layer III, 2 Layer II, 3 Layer I
    if (layer == 3) return 384;
    if (layer == 1 && version != 3) return 576;
    return 1152;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TFlashVideo

TFlashVideo::TFlashVideo(TFlashMovie* Movie, const std::string& FileName)
    : TFlashVisualObject(Movie), FLV_(std::make_unique<TFLVData>(FileName)) {
    // A movie cannot show a video without frames: a file that is no FLV video is refused here
    // rather than written as an empty stream.
    if (!FileName.empty() && FLV_->GetVideoFrameCount() == 0)
        throw EReadError(Format("\"%s\" is not an FLV file with video frames", FileName.c_str()));
}

TFlashVideo::~TFlashVideo() = default;

void TFlashVideo::Assign(const TBasedSWFObject& Source) {
    const auto& source = AssignSource<TFlashVideo>(Source);
    if (&source == this) return;
    TFlashVisualObject::Assign(Source);
    SetCharacterID(source.GetCharacterID());
}

uint8_t TFlashVideo::MinVersion() {
    // Codec 2 needs version 6, codec 3 needs 7, codecs 4 to 6 need 8, and any other codec needs 9.
    switch (FLV_->CodecID) {
        case 2: return 6;
        case 3: return 7;
        case 4:
        case 5:
        case 6: return 8;
        default: return 9;
    }
}

void TFlashVideo::WriteToStream(TBitsEngine& BE) {
    TSWFDefineVideoStream tag;
    tag.CharacterID = GetCharacterID();
    tag.CodecId = FLV_->CodecID;
    tag.NumFrames = FLV_->FrameCount;
    tag.Width = FLV_->Width;
    tag.Height = FLV_->Height;
    tag.WriteToStream(BE);
}

void TFlashVideo::ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) {
    // Only with an owning movie and a "Depth" attribute is a placement made. "X" and "Y" default
    // to 0 and go to SetTranslate as read.
    TFlashVisualObject::ReadFromXML(Node, Settings);
    TFlashMovie* movie = Owner();
    if (!movie || !Node.HasAttribute("Depth")) return;
    TFlashPlaceVideo* place = movie->PlaceVideo(this, uint16_t(Node.Attributes("Depth").AsInteger()));
    const int32_t x = Node.HasAttribute("X") ? Node.Attributes("X").AsInteger() : 0;
    const int32_t y = Node.HasAttribute("Y") ? Node.Attributes("Y").AsInteger() : 0;
    place->SetTranslate(x, y);
}

void TFlashVideo::WriteFrameData(TSWFVideoFrame& Sender, TBitsEngine& BE) {
    // Reached through the VideoFrame tag's data callback. A missing stream or an index past the
    // scanned frames is an error.
    if (!FLV_->Stream || Sender.FrameNum >= FLV_->GetVideoFrameCount())
        throw EReadError(Format("The video has no frame %d", int(Sender.FrameNum)));
    const TVFrame& frame = *FLV_->GetVideoFrame(Sender.FrameNum);
    int64_t offset = frame.Offset;
    int64_t size = frame.Size;
    switch (FLV_->CodecID) {
        case 3:
        case 6:
            // Screen video: the frame type and codec byte first.
            BE.WriteByte(uint8_t((FLV_->FrameType << 4) | (FLV_->CodecID & 15)));
            break;
        case 4:
        case 5:
            // VP6: the FLV's extra first byte (picture adjustment) is not part of the SWF frame.
            ++offset;
            --size;
            break;
        default: break;
    }
    CopyFileBytes(*FLV_->Stream, offset, size, BE);
}

// ---------------------------------------------------------------------------------------------
// TFlashPlaceVideo

TFlashPlaceVideo::TFlashPlaceVideo(TFlashMovie* Movie, uint16_t Depth, TFlashVideo* Video)
    : TFlashPlaceObject(Movie, Depth, Video), Video_(Video) {}

void TFlashPlaceVideo::Assign(const TBasedSWFObject& Source) {
    const auto& source = AssignSource<TFlashPlaceVideo>(Source);
    if (&source == this) return;
    TFlashPlaceObject::Assign(Source);
    Video_ = source.Video_;
    Loop = source.Loop;
    StartFrame = source.StartFrame;
    WithSound = source.WithSound;
    // Callbacks are copied only when the source has them; otherwise this placement's own callbacks
    // stay.
    if (source.OnPlaceFrame) OnPlaceFrame = source.OnPlaceFrame;
    if (source.OnWriteFrame) OnWriteFrame = source.OnWriteFrame;
}

uint16_t TFlashPlaceVideo::GetCharacterID() const {
    // The ID follows the video, so a later change of the video's ID is seen at writing time.
    return Video_ ? Video_->GetCharacterID() : TFlashPlaceObject::GetCharacterID();
}

void TFlashPlaceVideo::ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) {
    TFlashPlaceObject::ReadFromXML(Node, Settings);
    TFlashMovie* movie = Owner();
    if (!movie) return;
    TFlashVideo* video = nullptr;
    // A name given by "IDStr" is tried first. Failing that, the ID read by the base class is
    // looked up in the movie's video list. When neither finds a video, Video_ stays unchanged.
    if (Node.HasAttribute("IDStr")) {
        const int32_t id = movie->FindNamedID(Node.Attributes("IDStr").AsString());
        if (id >= 0) video = movie->GetVideoList().FindByID(uint16_t(id));
    }
    if (!video) video = movie->GetVideoList().FindByID(TFlashPlaceObject::GetCharacterID());
    if (video) {
        Video_ = video;
        SetCharacterID(video->GetCharacterID());
    }
}

void TFlashPlaceVideo::WriteFrame(TBitsEngine& BE, uint16_t FrameNumber) {
    if (!Video_ || FrameNumber < StartFrame) return;
    const int32_t frameCount = Video_->FLV().FrameCount;
    // This is the offset into the video. Without Loop, nothing is written after the last video
    // frame. With Loop it wraps: 10 frames, StartFrame 5 and FrameNumber 27 give n = 22, then 2.
    // max(…, 1) avoids a modulo by zero.
    int32_t n = FrameNumber - StartFrame;
    if (!Loop && n >= frameCount) return;
    n %= std::max(frameCount, 1);
    const bool atStart = FrameNumber == StartFrame;
    const TFlashPlaceVideoFrameInfo info{uint16_t(n), Video_->GetCharacterID(), GetDepth()};
    // A write callback replaces everything below, sound included.
    if (OnWriteFrame) {
        OnWriteFrame(*this, BE, info);
        return;
    }

    // A temporary copy of this placement is written, so the stored placement keeps its own state
    // from frame to frame.
    TFlashPlaceObject place(Owner(), GetDepth(), Video_);
    place.Assign(*this);
    place.SetCharacterID(Video_->GetCharacterID());
    // Only the very first frame places the character anew, with ratio 0, and starts the sound
    // stream. Later frames, looped ones included, move it with the video frame as ratio.
    if (atStart) {
        place.SetRatio(0);
        if (WithSound) WriteSoundHead(BE);
    } else {
        place.SetMove(true);
        place.SetRatio(uint16_t(n));
    }
    // The block goes before the VideoFrame tag. It is skipped once every audio frame has been
    // used.
    if (WithSound && NextAudioFrame_ < uint32_t(Video_->FLV().GetAudioFrameCount()))
        WriteSoundBlock(BE, atStart, uint16_t(n));

    TSWFVideoFrame frame;
    frame.StreamId = Video_->GetCharacterID();
    frame.FrameNum = uint16_t(n);
    TFlashVideo* video = Video_;
    frame.OnDataWrite = [video](TSWFObject& Sender, TBitsEngine& FrameBE) {
        video->WriteFrameData(static_cast<TSWFVideoFrame&>(Sender), FrameBE);
    };
    frame.WriteToStream(BE);

    // The place callback may change the placement before it is written. The version is set after
    // the callback, so the callback cannot override it.
    if (OnPlaceFrame) OnPlaceFrame(*this, BE, info, place);
    if (Owner()) place.PlaceRecord().SWFVersion = Owner()->WritingVersion();
    place.WriteToStream(BE);
}

void TFlashPlaceVideo::WriteSoundHead(TBitsEngine& BE) {
    // The counters are reset on each start, including when the file has no audio.
    NextAudioFrame_ = 0;
    SeekSamples_ = 0;
    TFLVData& flv = Video_->FLV();
    // A file without (supported) sound has no stream to announce.
    if (flv.GetAudioFrameCount() == 0) return;
    const TSHeader& sound = flv.GetSoundHeader();
    static constexpr uint32_t rates[4] = {5512, 11025, 22050, 44100};
    SampleRate_ = rates[sound.GetSoundRate()];
    const float frameRate = Owner() ? Owner()->GetFrameRate() : 0.0f;
    // For example, 22050 Hz at 12 frames per second gives Round(1837.5) = 1838 samples per frame.
    // With no frame rate, one frame holds a whole second of samples.
    SamplesPerFrame_ = frameRate > 0 ? int32_t(Round(SampleRate_ / double(frameRate))) : int32_t(SampleRate_);

    TSWFSoundStreamHead head;
    head.StreamSoundCompression = sound.GetSoundFormat();
    head.StreamSoundRate = sound.GetSoundRate();
    head.StreamSoundSize = sound.Is16Bit();
    head.StreamSoundType = sound.IsStereo();
    head.PlaybackSoundRate = head.StreamSoundRate;
    head.PlaybackSoundSize = head.StreamSoundSize;
    head.PlaybackSoundType = head.StreamSoundType;
    head.StreamSoundSampleCount = uint16_t(SamplesPerFrame_);
    if (sound.GetSoundFormat() == sndMP3) {
        SamplesPerMP3Frame_ = MP3FrameSamples(sound.MP3FrameHeader);
        // The latency seek also starts the running seek count of the blocks.
        SeekSamples_ = uint16_t(SamplesPerFrame_ % SamplesPerMP3Frame_);
        head.LatencySeek = SeekSamples_;
    }
    head.WriteToStream(BE);
}

void TFlashPlaceVideo::WriteSoundBlock(TBitsEngine& BE, bool AtStart, uint16_t VideoFrame) {
    TFLVData& flv = Video_->FLV();
    const uint32_t audioCount = uint32_t(flv.GetAudioFrameCount());
    TStream& file = *flv.Stream;
    const uint8_t format = flv.GetSoundHeader().GetSoundFormat();
    // Long record header: code 19 with length 63, then the 32-bit body length.
    const auto writeHeader = [&BE](int64_t BodySize) {
        // For example, (19 << 6) | 63 = 0x4FF.
        BE.WriteWord(uint16_t((tagSoundStreamBlock << 6) | 63));
        BE.WriteDWord(uint32_t(BodySize));
    };

    if (format == sndMP3) {
        if (SamplesPerMP3Frame_ <= 0) return;   // no stream head was written
        // The frames that complete within this movie frame: with seek 686, 1838 per frame and 1152
        // per MP3 frame, (686 + 1838) / 1152 = 2. The start frame, or a zero result, takes one
        // more.
        uint32_t frames = uint32_t((SeekSamples_ + SamplesPerFrame_) / SamplesPerMP3Frame_);
        if (frames == 0 || AtStart) ++frames;
        if (NextAudioFrame_ + frames <= audioCount) {
            int64_t dataSize = 0;
            for (uint32_t i = 0; i < frames; ++i) dataSize += flv.GetAudioFrame(int(NextAudioFrame_ + i))->Size;
            // The body is the MP3 data plus its two 16-bit words: the sample count and the seek.
            writeHeader(dataSize + 4);
            BE.WriteWord(uint16_t(SamplesPerMP3Frame_ * int32_t(frames)));
            BE.WriteWord(SeekSamples_);
            for (uint32_t i = 0; i < frames; ++i) {
                const TVFrame& audio = *flv.GetAudioFrame(int(NextAudioFrame_ + i));
                CopyFileBytes(file, audio.Offset, audio.Size, BE);
            }
            // Continuing the example, (686 + 1838) % 1152 = 220 becomes the seek of the next
            // block.
            SeekSamples_ = uint16_t((SeekSamples_ + SamplesPerFrame_) % SamplesPerMP3Frame_);
            NextAudioFrame_ += frames;
        } else {
            // Too few frames left for a whole block: the rest of the sound is dropped.
            NextAudioFrame_ = audioCount;
        }
    } else if (format == sndNellymoser) {
        // Every audio frame met in the file up to this video frame.
        uint32_t last = NextAudioFrame_;
        int64_t dataSize = 0;
        // Each audio frame whose video frame index is at most VideoFrame goes out in this block.
        // When none does, a block of size 0 is still written.
        while (last < audioCount && flv.GetAudioFrame(int(last))->FrameIndex <= VideoFrame)
            dataSize += flv.GetAudioFrame(int(last++))->Size;
        writeHeader(dataSize);
        for (uint32_t i = NextAudioFrame_; i < last; ++i) {
            const TVFrame& audio = *flv.GetAudioFrame(int(i));
            CopyFileBytes(file, audio.Offset, audio.Size, BE);
        }
        NextAudioFrame_ = last;
    }
}

// ---------------------------------------------------------------------------------------------
// The movie's and the sprite's video operations

TFlashVideo* TFlashMovie::AddVideo(const std::string& FileName) {
    // A file that fails the constructor's check throws here, before anything is added to the
    // movie.
    auto video = std::make_unique<TFlashVideo>(this, FileName);
    TFlashVideo* added = video.get();
    AddObject(std::move(video), true);
    GetVideoList().Add(added);
    return added;
}

TFlashPlaceVideo* TFlashMovie::PlaceVideo(TFlashVideo* Video, uint16_t Depth) {
    if (!PlaceVideoList_) PlaceVideoList_ = std::make_unique<TObjectList<TFlashPlaceVideo>>();
    auto place = std::make_unique<TFlashPlaceVideo>(this, Depth, Video);
    // The video starts at the movie's current frame count, so its first frame is shown with the
    // next frame written.
    place->StartFrame = FrameCount();
    TFlashPlaceVideo* placed = place.get();
    PlaceVideoList_->Add(std::move(place));
    MaxDepth_ = std::max(MaxDepth_, Depth);
    return placed;
}

int TFlashMovie::GetPlaceVideoCount() const { return PlaceVideoList_ ? PlaceVideoList_->Count() : 0; }

TFlashPlaceVideo* TFlashMovie::GetPlaceVideo(int Index) const {
    // Returns nullptr when the movie has no placed video; otherwise Index goes to the list
    // unchecked here.
    return PlaceVideoList_ && PlaceVideoList_->Count() > 0 ? PlaceVideoList_->Items(Index) : nullptr;
}

TFlashPlaceVideo* TFlashSprite::PlaceVideo(TFlashVideo* Video, uint16_t Depth) {
    // The placement belongs to the owning movie but records this sprite. Its start frame counts
    // the sprite's frames, not the movie's.
    auto place = std::make_unique<TFlashPlaceVideo>(Owner(), Depth, Video);
    place->StartFrame = GetFrameCount();
    place->SpriteOwner = this;
    TFlashPlaceVideo* placed = place.get();
    PlaceVideoList_.Add(std::move(place));
    MaxDepth_ = std::max(MaxDepth_, Depth);
    return placed;
}

TFlashPlaceVideo* TFlashSprite::GetPlaceVideo(int Index) const { return PlaceVideoList_.Items(Index); }
