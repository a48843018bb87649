// The source of the movie builder's sounds: a WAVE file (PCM, IEEE float, Microsoft ADPCM, or MPEG
// audio inside a WAVE file, with a plain or an extensible format header) or an MP3 file, read
// through TWaveReader, which describes the sound and writes its data into SWF sound tags: PCM
// samples raw or as SWF ADPCM (24- and 32-bit integer and 32-bit float samples converted to 16-bit
// PCM first, and samples at a rate SWF cannot play resampled to one it can), Microsoft ADPCM
// decoded and encoded again as SWF ADPCM, MP3 frames copied as they are. IsSupportedSoundFile
// decides which files the application accepts as sounds. Sound files are untrusted: every size and count in them is checked,
// and a file that cannot be used raises an Exception that says why.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "movie/MPEGaudio.h"
#include "rtl/Classes.h"
#include "swf/SWFTools.h"

// WAVE format tags, and the tag the reader gives MP3 files.
constexpr uint16_t wfPCM = 1;
constexpr uint16_t wfMSADPCM = 2;
constexpr uint16_t wfIEEEFloat = 3;
// A header that names its sample coding by a sub-format, after the plain header's fields.
constexpr uint16_t wfExtensible = 0xFFFE;
constexpr uint16_t wfMPEG = 80;
constexpr uint16_t wfMPEGLayer3 = 85;
constexpr uint16_t wfMP3File = 336;

// The Microsoft ADPCM format record as the "fmt " chunk holds it (50 bytes).
struct TADPCMWaveFormat {
    uint16_t wFormatTag = 0;
    uint16_t nChannels = 0;
    uint32_t nSamplesPerSec = 0;
    uint32_t nAvgBytesPerSec = 0;
    uint16_t nBlockAlign = 0;
    uint16_t wBitsPerSample = 0;
    uint16_t cbSize = 0;
    uint16_t wSamplesPerBlock = 0;
    uint16_t wNumCoef = 0;
    std::array<std::array<int16_t, 2>, 7> aCoef{};   // (iCoef1, iCoef2) pairs
};

// Why a sound file cannot be used, in the words the reader gives after "cannot be used: ". The
// values of the "%s" markers (numbers) are given with the error; the application looks these
// texts up in its language files.
constexpr const char* SoundReasonNotSoundFile = "it is neither an MP3 nor a WAVE file";
constexpr const char* SoundReasonTooLarge = "it is larger than 2 GB";
constexpr const char* SoundReasonRate = "SWF cannot play its sample rate of %s Hz";
constexpr const char* SoundReasonRateTooHigh = "its sample rate of %s Hz is above the %s Hz this program can convert";
constexpr const char* SoundReasonRateTooLow = "its sample rate of %s Hz is below the %s Hz this program can convert";
constexpr const char* SoundReasonResampledTooLarge = "at the movie's sample rate of %s Hz its sound is larger than 2 GB";
constexpr const char* SoundReasonNotWave = "it is not a WAVE file";
constexpr const char* SoundReasonNoFormat = "its \"fmt \" chunk is missing";
constexpr const char* SoundReasonNoData = "its \"data\" chunk is missing";
constexpr const char* SoundReasonShortFormat = "its \"fmt \" chunk is too short";
constexpr const char* SoundReasonShortExtensible = "its extensible format header is too short";
constexpr const char* SoundReasonChannels = "it has %s channels (1 or 2 can be used)";
constexpr const char* SoundReasonNoBits = "its header gives its samples no bits";
constexpr const char* SoundReasonADPCMBits = "its Microsoft ADPCM data does not have 4-bit codes";
constexpr const char* SoundReasonADPCMNoCoefficients = "its Microsoft ADPCM format defines no coefficients";
constexpr const char* SoundReasonADPCMShortBlocks = "its Microsoft ADPCM blocks are too short";
constexpr const char* SoundReasonADPCMBlockSamples = "its blocks cannot hold %s samples each";
constexpr const char* SoundReasonRateZero = "its sample rate is 0";
constexpr const char* SoundReasonUnreadable = "it could not be read";
constexpr const char* SoundReasonNoMPEGFrame = "it holds no MPEG audio frame";
constexpr const char* SoundReasonADPCMCoefficientSet =
    "a Microsoft ADPCM block uses coefficient set %s, which the file does not define";
// Every reason above.
const std::vector<std::string>& SoundReaderReasons();

// A sound file that cannot be used, for one of the reasons above: Reason is the text with its
// markers, Values fill them.
class ESoundUnusable : public Exception {
public:
    ESoundUnusable(const std::string& Message, std::string Reason, std::vector<std::string> Values)
        : Exception(Message), Reason(std::move(Reason)), Values(std::move(Values)) {}
    std::string Reason;
    std::vector<std::string> Values;
};

// A WAVE file in a sound format that the reader does not take. FormatName names it in words, such
// as "4-bit IMA ADPCM" or "8-bit u-law", and is empty for a format the reader does not know.
class ESoundFormatNotRead : public Exception {
public:
    ESoundFormatNotRead(const std::string& Message, std::string FormatName)
        : Exception(Message), FormatName(std::move(FormatName)) {}
    std::string FormatName;
};

// True when the file is a sound the builder can write: an MP3 file with a valid frame, or a WAVE
// file with PCM or 32-bit float samples (at any rate from MinResampledRate to MaxResampledRate), or Microsoft ADPCM
// or MPEG audio that SWF can play at its own speed. The extension (".mp3" or ".wav", any case)
// says which kind of file to expect.
bool IsSupportedSoundFile(const std::string& FileName);

// The SWF rate code (0 5.5 kHz, 1 11 kHz, 2 22 kHz, 3 44 kHz) of a sample rate. PCM and ADPCM
// samples take the code of a rate within 1% of one of the four SWF rates (PCM at other rates is
// resampled by the reader); MP3 frames carry their own rate, so MPEG audio takes the code of its MPEG version's
// family (MPEG 1: 3, MPEG 2: 2, MPEG 2.5: 1). False when there is no such code.
bool SWFSoundRateCode(uint32_t SampleRate, bool MPEG, uint8_t& Code);

// The rate a PCM or float WAVE sound is resampled to when SWF cannot play its own: the lowest SWF
// rate (5512, 11025, 22050 or 44100 Hz) at or above SampleRate, else 44100.
uint32_t SWFResampleRate(uint32_t SampleRate);

// The highest sample rate the reader resamples.
constexpr uint32_t MaxResampledRate = 768000;
// The lowest: each output frame weighs the source frames around it, so a sound of a few hertz
// raised to 5512 Hz would cost thousands of times its own length; from 1000 Hz up, at most 5.5.
constexpr uint32_t MinResampledRate = 1000;

// Writes SWF ADPCM: unless Continue, the 2-bit code size, then packets of up to 4096 sample frames
// (each starting with the first sample and step index of every channel) of CodeBits-bit codes
// (2 to 5). The samples are ByteCount bytes of Source: 16-bit little-endian signed, or 8-bit
// unsigned. Every call starts a new packet; with Flush the last byte is padded with zero bits.
void EncodeADPCM(TBitsEngine& BE, TStream& Source, int64_t ByteCount, uint8_t CodeBits, bool Is16Bit,
                 bool Stereo, bool Continue, bool Flush);

class TWaveReader : public TObject {
public:
    // Reads the file's header: ".mp3" files as MP3, ".wav" files as WAVE. An empty name makes a
    // reader without a sound. A file that cannot be used raises ESoundUnusable naming the reason,
    // ESoundFormatNotRead when it is the sound format (the file's own stream errors as they are). WAVE samples of 24 or 32 bits (integer or
    // float) are converted to 16-bit PCM as they are read, and PCM or float samples at a rate
    // without an SWF rate code are resampled to SWFResampleRate, keeping the sound's length: the
    // reader then describes 16-bit PCM at the movie's rate, and Data gives the converted samples
    // from position 0 (DataOffset 0, DataSize their bytes).
    explicit TWaveReader(const std::string& FileName = "");
    ~TWaveReader() override;
    TWaveReader(const TWaveReader&) = delete;
    TWaveReader& operator=(const TWaveReader&) = delete;

    double Duration = 0;           // seconds
    std::string FileName;
    uint16_t FormatTag = 0;        // wfPCM, wfMSADPCM, wfMPEG, wfMPEGLayer3 or wfMP3File
    // The file's own sample coding where it is converted or resampled (wfPCM or wfIEEEFloat, and
    // its bits per sample); 0 for a sound written as the file holds it.
    uint16_t ConvertedFormatTag = 0;
    uint16_t ConvertedBitsPerSample = 0;
    // The file's own sample rate where the samples are resampled to SampleRate; 0 where not.
    uint32_t ResampledFrom = 0;
    uint16_t Channels = 0;
    uint32_t SampleRate = 0;
    uint16_t BitsPerSample = 0;
    int32_t SampleCount = 0;       // per channel
    int32_t DataOffset = 0;        // the sound data in the file
    int32_t DataSize = 0;
    uint16_t MP3SamplesPerFrame = 0;
    uint16_t MP3FrameLength = 0;
    int32_t MP3FrameCount = 0;
    uint16_t MP3BitRate = 0;
    // The file ends before the data its header declares (WAVE) or inside its last MPEG audio
    // frame: the sound is the part that is there, and Duration and SampleCount are its length.
    bool CutShort = false;

    const TADPCMWaveFormat& ADPCMFormat() const { return ADPCMFormat_; }
    // The MP3 analysis; nullptr for PCM and ADPCM sources.
    const TMPEGaudio* MPEG() const { return MPEG_.get(); }
    // The opened source file; nullptr without a sound.
    TStream* Data() const { return Data_.get(); }
    // Sample frames decoded ahead for the next stream block (Microsoft ADPCM).
    int32_t CarrySamples() const { return int32_t(PCMBuffer_.size() / FrameBytes()); }
    // The data of a Microsoft ADPCM source has been decoded to its end and nothing waits.
    bool MSADPCMEnded() const { return SourcePos_ >= DataSize && PCMBuffer_.empty(); }

    // Puts the data back at its start, for a sound that is written again.
    void Rewind();
    // ByteCount bytes of PCM data from the data stream's position, raw (CodeBits 0) or as SWF
    // ADPCM. Where the data ends, it goes on from the start with Loop, else with silence.
    void WriteSamples(TBitsEngine& BE, int32_t ByteCount, bool Loop, uint8_t CodeBits);
    // The whole Microsoft ADPCM source as SWF ADPCM.
    void WriteMSADPCMSound(TBitsEngine& BE, uint8_t CodeBits);
    // SampleCount sample frames of a Microsoft ADPCM source as SWF ADPCM, for one stream block;
    // frames decoded beyond them wait for the next block.
    void WriteMSADPCMStream(TBitsEngine& BE, int32_t SampleCount, bool Loop, uint8_t CodeBits);
    // Copies Count audio frames from the frame FirstFrame on (information frames are skipped);
    // at the end of the frames it goes on from the first with Loop, else writes zero bytes for
    // the frames missing. Returns the index after the last frame used.
    int32_t WriteMP3Frames(TBitsEngine& BE, int32_t FirstFrame, bool Loop, uint16_t Count);

private:
    void ReadWaveHeader(TStream& Stream);
    // Puts a resampling stream in place of the data of a PCM or float sound whose rate SWF
    // cannot play, and describes its 16-bit samples at the movie's rate.
    void Resample();
    void ReadMP3(TStream& Stream, bool WholeFile);
    // Opens FileName as the data stream (when it is not open yet) and analyses its MPEG audio.
    void ReadMP3FromFile(bool WholeFile);
    // Sets CutShort, SampleCount and Duration of MPEG audio whose last frame is cut.
    void TakeCutFrames(int64_t FileSize);
    // Raises ESoundUnusable for Reason (one of the SoundReason texts), its markers filled with Values.
    [[noreturn]] void Fail(const char* Reason, std::initializer_list<std::string> Values = {}) const;
    // Fails with ESoundFormatNotRead for the format Tag with Bits bits per sample.
    [[noreturn]] void FailFormat(uint16_t Tag, uint16_t Bits) const;

    int32_t FrameBytes() const { return Channels == 2 ? 4 : 2; }
    // Code bits for a Microsoft ADPCM source: the requested ones when 1 to 4, else 4.
    uint8_t MSADPCMCodeBits(uint8_t Requested) const;
    // Decodes the next block (or the shorter last block) from SourcePos into PCMBuffer.
    void DecodeMSADPCMBlock();
    // Encodes Frames sample frames from the start of PCMBuffer and removes them.
    void EncodeBufferedFrames(TBitsEngine& BE, int32_t Frames, uint8_t CodeBits, bool Continue, bool Flush);

    std::unique_ptr<TMPEGaudio> MPEG_;
    std::unique_ptr<TStream> Data_;
    TADPCMWaveFormat ADPCMFormat_;
    TBytes PCMBuffer_;            // decoded 16-bit samples (little-endian) waiting to be encoded
    int32_t SourcePos_ = 0;       // byte position reached in a Microsoft ADPCM source's data
};
