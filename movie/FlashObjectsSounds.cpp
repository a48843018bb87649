/*
 * Turns a sound file into SWF output through a TWaveReader. LoadSound opens the reader, and
 * TakeReaderInfo copies its description into the public fields that Assign and the tag writers
 * use. WriteToStream writes a DefineSound whose data handler, WriteSoundData, writes the whole
 * sound. For a stream sound the owner calls FillStreamHead once, then WriteStreamBlock once per
 * frame, and each block's data goes through the same handler, chosen by tag code. FillStreamHead
 * resets the running stream state (samples written, MP3 seek, block number, frame cursor) that
 * WriteStreamBlock advances, so it must come first each time the movie is written.
 */
#include "movie/FlashObjectsSounds.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "rtl/SysUtils.h"
#include "rtl/Variants.h"
#include "swf/SWFXMLTools.h"

// ---------------------------------------------------------------------------------------------
// The movie's sound operations

TFlashSound* TFlashMovie::AddSound(const std::string& FileName) {
    auto sound = std::make_unique<TFlashSound>(this, FileName);
    // The sound becomes an object of the movie and is also entered in its sound list; the returned
    // pointer is held by the movie's object list.
    auto* added = static_cast<TFlashSound*>(AddObject(std::move(sound), true));
    GetSoundList().Add(added);
    return added;
}

TSWFStartSound* TFlashMovie::StartSound(uint16_t SoundID) {
    auto tag = std::make_unique<TSWFStartSound>();
    tag->SoundId = SoundID;
    return static_cast<TSWFStartSound*>(InsertObject(std::move(tag)));
}

TFlashSound& TFlashMovie::GetBackgroundSound() {
    // Made on first use with Loop set; every call sets BackgroundSoundUsed_, so asking for the
    // sound is enough to mark it used.
    if (!BackgroundSound_) {
        BackgroundSound_ = std::make_unique<TFlashSound>(this);
        BackgroundSound_->Loop = true;
    }
    BackgroundSoundUsed_ = true;
    return *BackgroundSound_;
}

// ---------------------------------------------------------------------------------------------
// TFlashSound

TFlashSound::TFlashSound(TFlashMovie* Movie, const std::string& FileName)
    : TFlashIDObject(Movie), FileName(FileName) {
    // An empty or missing file name gives a sound with no reader until LoadSound or GetWaveReader
    // makes one.
    if (!FileName.empty() && FileExists(FileName)) LoadSound(FileName);
    SetADPCMBits(4);
}

TFlashSound::~TFlashSound() = default;

void TFlashSound::LoadSound(const std::string& FileName) {
    this->FileName = FileName;
    // Replacing the reader drops any earlier source; TakeReaderInfo then overwrites the
    // description fields from the new one.
    WaveReader_ = std::make_unique<TWaveReader>(FileName);
    TakeReaderInfo();
}

void TFlashSound::SetADPCMBits(uint8_t Value) {
    // Clamps to what is written: 7 becomes 5, 1 becomes 0 (PCM written raw), and 0, 2, 3, 4 and 5
    // stay as given.
    if (Value > 5)
        ADPCMBits_ = 5;
    else if (Value == 1)
        ADPCMBits_ = 0;
    else
        ADPCMBits_ = Value;
}

void TFlashSound::SetWaveReader(std::unique_ptr<TWaveReader> Reader) {
    WaveReader_ = std::move(Reader);
}

TWaveReader& TFlashSound::GetWaveReader() {
    if (!WaveReader_) WaveReader_ = std::make_unique<TWaveReader>();
    return *WaveReader_;
}

void TFlashSound::TakeReaderInfo() {
    // Reads through WaveReader_, so a reader must be loaded. Only the MP3 formats fill the MP3
    // fields; an unknown format tag leaves SoundFormat as it was.
    const TWaveReader& reader = *WaveReader_;
    Duration = reader.Duration;
    CutShort = reader.CutShort;
    switch (reader.FormatTag) {
        case wfPCM:
            SoundFormat = fmtPCM;
            break;
        case wfMSADPCM:
            SoundFormat = fmtMSADPCM;
            break;
        case wfMPEG:
        case wfMPEGLayer3:
        case wfMP3File:
            SoundFormat = fmtMP3;
            MP3SamplesPerFrame = reader.MP3SamplesPerFrame;
            MP3FrameLength = reader.MP3FrameLength;
            MP3FrameCount = reader.MP3FrameCount;
            MP3BitRate = reader.MP3BitRate;
            break;
        default:
            break;
    }
    SampleRate = uint16_t(reader.SampleRate);
    // The reader accepts only rates that have a code.
    SWFSoundRateCode(reader.SampleRate, SoundFormat == fmtMP3, RateCode);
    BitsPerSample = uint8_t(reader.BitsPerSample);
    // Only 8-bit PCM counts as 8-bit; the compressed sources are treated as 16-bit.
    Is16Bit = SoundFormat != fmtPCM || BitsPerSample != 8;
    Stereo = reader.Channels == 2;
    DataOffset = reader.DataOffset;
    DataSize = reader.DataSize;
    // The whole data, until FillStreamHead sets a per-frame size for PCM.
    StreamBlockBytes_ = DataSize;
    SampleCount = reader.SampleCount;
}

uint8_t TFlashSound::WrittenFormat() const {
    // A PCM source with ADPCM bits is written as SWF ADPCM; otherwise the source's format code is
    // written as it stands.
    return SoundFormat == fmtPCM && ADPCMBits_ != 0 ? sfADPCM : SoundFormat;
}

bool TFlashSound::WrittenAs16Bit() const {
    // Every compressed output is flagged 16-bit; only raw PCM keeps the source's sample size.
    return SoundFormat != fmtPCM || ADPCMBits_ != 0 || Is16Bit;
}

TSWFStartSound* TFlashSound::StartSound() {
    return Owner() ? Owner()->StartSound(GetCharacterID()) : nullptr;
}

void TFlashSound::FillStreamHead(TSWFSoundStreamHead2& Head, float FrameRate) {
    Head.StreamSoundCompression = WrittenFormat();
    Head.StreamSoundRate = RateCode;
    Head.StreamSoundSize = WrittenAs16Bit();
    Head.StreamSoundType = Stereo;
    // The negated test also refuses a NaN rate.
    if (!(FrameRate > 0)) throw Exception("A stream sound needs a frame rate above 0");
    // Whole samples per channel per frame, truncated: 44100 Hz at 12 frames per second gives 3675,
    // and 22050 Hz at 15 gives 1470.
    const double samples = std::trunc(SampleRate / double(FrameRate));
    // The head carries the samples of one frame in 16 bits.
    if (samples > 0xFFFF)
        throw Exception(Format("The frame rate %s is too low for a stream sound of %d Hz",
                               FloatToStr(FrameRate), SampleRate));
    // Fits in 16 bits after the check above, which refuses, for example, 44100 Hz at 0.5 frames
    // per second (88200).
    SamplesPerFrame = uint16_t(samples);
    Head.StreamSoundSampleCount = SamplesPerFrame;
    Head.PlaybackSoundRate = Head.StreamSoundRate;
    Head.PlaybackSoundSize = Head.StreamSoundSize;
    Head.PlaybackSoundType = Head.StreamSoundType;
    if (SoundFormat == fmtMP3) Head.LatencySeek = 0;

    // Resets the running state, so the blocks written next count from the first frame.
    SamplesWritten_ = 0;
    MP3FrameCursor_ = 0;
    MP3Seek_ = SeekSamples;
    BlockNumber_ = 0;
    // A movie written again streams its sound from the start again.
    if (WaveReader_) WaveReader_->Rewind();
    // A PCM block holds one frame of samples: 3675 samples, stereo and 16-bit, give 3675 * 2 * 2 =
    // 14700 bytes.
    if (SoundFormat == fmtPCM) StreamBlockBytes_ = SamplesPerFrame * (Stereo ? 2 : 1) * (Is16Bit ? 2 : 1);
}

void TFlashSound::WriteStreamBlock(TBitsEngine& BE) {
    if (SoundFormat == fmtMP3) {
        const int32_t samplesPerMP3Frame = std::max<int32_t>(MP3SamplesPerFrame, 1);
        // As many whole MP3 frames as keep the samples written within one MP3 frame of the
        // samples that the frames shown so far need; the seek value tells the difference.
        if (std::abs(MP3Seek_) > samplesPerMP3Frame) {
            BlockFrameCount_ = 0;
        } else {
            // With 3675 samples per movie frame, 1152 per MP3 frame and no seek, the first block
            // gets 3 frames (3456 samples) and leaves the stream 219 samples behind. The lag grows
            // by 219 per block until the sixth block, where 3675 + 1095 gives 4 frames and the lag
            // drops to 162.
            BlockFrameCount_ = (SamplesPerFrame + MP3Seek_) / samplesPerMP3Frame;
            // The first block carries at least one frame, for a sound whose movie frame holds
            // fewer samples than one MP3 frame.
            if (BlockFrameCount_ == 0 && BlockNumber_ == 0) BlockFrameCount_ = 1;
        }
        ++BlockNumber_;
        BlockSampleCount_ = uint16_t(BlockFrameCount_ * samplesPerMP3Frame);
        if (BlockNumber_ == 1) {
            // The first block carries the sound's own SeekSamples; later ones carry the lag left
            // by the blocks before them.
            MP3Seek_ = SeekSamples;
        } else {
            MP3Seek_ = (BlockNumber_ - 1) * int32_t(SamplesPerFrame) - SamplesWritten_;
            if (std::abs(MP3Seek_) > samplesPerMP3Frame) {
                // The stream has ended.
                SampleCount = 0;
                // SampleCount stays 0 on the sound itself, so each later call takes the empty
                // branch below.
                MP3Seek_ = 0;
                BlockFrameCount_ = 0;
            }
        }
        if (SampleCount == 0) {
            // An empty block: long header, length 4, four zero bytes.
            BE.WriteWord(0x04FF);
            BE.WriteDWord(4);
            BE.WriteDWord(0);
        } else {
            TSWFSoundStreamBlock block;
            // The block calls back into WriteSoundData for its data, which reads the
            // BlockSampleCount_, MP3Seek_ and BlockFrameCount_ set above.
            block.OnDataWrite = [this](TSWFObject& Tag, TBitsEngine& Engine) { WriteSoundData(Tag, Engine); };
            block.WriteToStream(BE);
        }
        SamplesWritten_ += BlockSampleCount_;
        // The lag after this block, tested at the top of the next call.
        MP3Seek_ = BlockNumber_ * int32_t(SamplesPerFrame) - SamplesWritten_;
        return;
    }

    // PCM and Microsoft ADPCM: nothing once the data has been written to its end, unless looped.
    if (!WaveReader_ || !WaveReader_->Data()) return;
    if (!Loop) {
        if (SoundFormat == fmtMSADPCM) {
            if (WaveReader_->MSADPCMEnded()) return;
        } else if (WaveReader_->Data()->Position() >= int64_t(DataOffset) + DataSize) {
            return;
        }
    }
    TSWFSoundStreamBlock block;
    block.OnDataWrite = [this](TSWFObject& Tag, TBitsEngine& Engine) { WriteSoundData(Tag, Engine); };
    block.WriteToStream(BE);
}

void TFlashSound::WriteSoundData(TSWFObject& Tag, TBitsEngine& BE) {
    TWaveReader& reader = GetWaveReader();
    // 19 is the SoundStreamBlock tag code; any other tag is taken as the DefineSound and gets the
    // whole sound.
    if (Tag.TagID == 19) {
        switch (SoundFormat) {
            case fmtPCM:
                // One frame's bytes, as sized by FillStreamHead.
                reader.WriteSamples(BE, StreamBlockBytes_, Loop, ADPCMBits_);
                break;
            case fmtMSADPCM:
                reader.WriteMSADPCMStream(BE, SamplesPerFrame, Loop, ADPCMBits_);
                break;
            case fmtMP3:
                BE.WriteWord(BlockSampleCount_);
                // The seek may be negative and goes out as its 16-bit two's complement.
                BE.WriteWord(uint16_t(int16_t(MP3Seek_)));
                if (BlockFrameCount_ > 0)
                    MP3FrameCursor_ = reader.WriteMP3Frames(BE, MP3FrameCursor_, Loop, uint16_t(BlockFrameCount_));
                break;
            default:
                break;
        }
        return;
    }
    switch (SoundFormat) {
        case fmtMSADPCM:
            reader.WriteMSADPCMSound(BE, ADPCMBits_);
            break;
        case fmtMP3: {
            // The frames as they stand in the file; the tag has written the seek samples.
            if (!reader.Data() || DataSize <= 0) break;
            TStream& data = *reader.Data();
            data.SetPosition(DataOffset);
            TBytes buffer;
            for (int64_t left = DataSize; left > 0;) {
                // Copied in pieces of at most 1 MiB: 2.5 MiB of data goes out as 1, 1 and 0.5 MiB.
                const int64_t piece = std::min<int64_t>(left, 1 << 20);
                buffer.assign(size_t(piece), 0);
                data.ReadBuffer(buffer.data(), piece);
                BE.WriteChars(buffer.data(), int32_t(piece));
                left -= piece;
            }
            break;
        }
        default:
            if (!reader.Data()) break;
            reader.Data()->SetPosition(DataOffset);
            // PCM from DataOffset over DataSize bytes, raw or as ADPCM, never looped for a
            // DefineSound.
            reader.WriteSamples(BE, DataSize, false, ADPCMBits_);
            break;
    }
}

void TFlashSound::Assign(const TBasedSWFObject& Source) {
    // FileName, the reader and the stream counters other than MP3Seek_ are not copied, so the copy
    // has no source file until LoadSound or SetWaveReader gives it one.
    TFlashIDObject::Assign(Source);
    const auto& source = AssignSource<TFlashSound>(Source);
    Loop = source.Loop;
    StartFrame = source.StartFrame;
    SeekSamples = source.SeekSamples;
    DataSize = source.DataSize;
    DataOffset = source.DataOffset;
    BitsPerSample = source.BitsPerSample;
    Duration = source.Duration;
    CutShort = source.CutShort;
    SampleCount = source.SampleCount;
    SampleRate = source.SampleRate;
    SoundFormat = source.SoundFormat;
    RateCode = source.RateCode;
    Stereo = source.Stereo;
    Is16Bit = source.Is16Bit;
    MP3SamplesPerFrame = source.MP3SamplesPerFrame;
    MP3FrameLength = source.MP3FrameLength;
    MP3FrameCount = source.MP3FrameCount;
    MP3BitRate = source.MP3BitRate;
    SamplesPerFrame = source.SamplesPerFrame;
    StreamBlockBytes_ = source.StreamBlockBytes_;
    ADPCMBits_ = source.ADPCMBits_;
    MP3Seek_ = source.MP3Seek_;
}

uint8_t TFlashSound::MinVersion() {
    // Matched on SoundFormat, the source code, not on the written format; codes not listed need
    // version 1.
    switch (SoundFormat) {
        case sfMP3:
        case sfUncompressedLE:
            return 4;
        case 4:
            return 8;
        case 5:
            return 6;
        default:
            return 1;
    }
}

void TFlashSound::WriteToStream(TBitsEngine& BE) {
    TSWFDefineSound tag;
    tag.SoundId = GetCharacterID();
    tag.SoundFormat = WrittenFormat();
    tag.SoundRate = RateCode;
    tag.SoundSize = WrittenAs16Bit();
    tag.SoundType = Stereo;
    // A negative count is written as 0.
    tag.SampleCount = uint32_t(std::max(SampleCount, 0));
    tag.SeekSamples = SeekSamples;
    tag.OnDataWrite = [this](TSWFObject& Tag, TBitsEngine& Engine) { WriteSoundData(Tag, Engine); };
    tag.WriteToStream(BE);
}

void TFlashSound::ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) {
    TFlashIDObject::ReadFromXML(Node, Settings);
    SetADPCMBits(uint8_t(ReadXMLAttr(Node, "WaveCompressBit", 4).AsInteger()));
    // The settings expand the path for sounds before LoadSound opens it.
    LoadSound(Settings.ExpandPath(dkSound, Node.Attributes("File").AsString()));
    if (ReadXMLAttr(Node, "Start", false).AsBool()) {
        // Without an owner StartSound gives nullptr, and the Start attributes are skipped.
        if (TSWFStartSound* start = StartSound()) start->ReadFromXML(Node, Settings);
    }
}
