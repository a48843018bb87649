// The player's sound: decoding of event sounds (DefineSound) and stream sounds (SoundStreamHead
// and SoundStreamBlock) in uncompressed PCM, SWF ADPCM, MP3 and Nellymoser, and a mixer that plays the
// sounds a movie's frames start into a sink at 44.1 kHz, stereo, 16 bits. The sink is the
// platform's sound output while a control plays in real time, or memory in tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The sound tags, which both the timelines and the mixer read.
constexpr uint16_t kStartSound = 15;
constexpr uint16_t kSoundStreamHead = 18;
constexpr uint16_t kSoundStreamBlock = 19;
constexpr uint16_t kSoundStreamHead2 = 45;
constexpr uint16_t kStartSound2 = 89;

class TSWFObject;
class TSWFDefineSound;
class TSWFStartSound;
class TSWFSoundStreamHead;
class TSWFSoundStreamBlock;
class TSWFDefineButtonSound;

// The rate everything is mixed at.
constexpr int32_t kSoundOutputRate = 44100;

// Where mixed sound goes: interleaved stereo frames (left, right) at kSoundOutputRate.
class TSWFSoundSink {
public:
    virtual ~TSWFSoundSink() = default;
    virtual void Write(const int16_t* Samples, size_t Frames) = 0;
};

// Keeps everything written, for tests and hosts that want the samples.
class TSWFMemorySoundSink : public TSWFSoundSink {
public:
    std::vector<int16_t> Samples;
    void Write(const int16_t* Samples, size_t Frames) override;
};

// The platform's default sound output; nullptr when there is no device (or no sound library), so
// that the movie plays silently without an error.
std::unique_ptr<TSWFSoundSink> OpenSoundDevice();

// How a sound's data is coded: the format code (0 native and 3 little-endian PCM, 1 ADPCM,
// 2 MP3, 4 Nellymoser at 16 kHz, 5 at 8 kHz, 6 at the rate code), the rate code (0 5.5 kHz, 1 11 kHz, 2 22 kHz, 3 44 kHz), 16-bit samples and stereo.
struct TSWFSoundFormat {
    uint8_t Format = 0;
    uint8_t Rate = 0;
    bool Is16Bit = false;
    bool Stereo = false;
};

// Samples of one channel at the rate code, in Hz (5512.5 for code 0 is given as 5512).
int32_t SoundRateHz(uint8_t RateCode);

// Uncompressed PCM into signed 16-bit samples, interleaved when stereo: 8-bit samples are
// unsigned, 16-bit ones little-endian (the native order of the machines movies are made on).
// A trailing partial sample is ignored.
std::vector<int16_t> DecodeSWFPCM(const TSWFSoundFormat& Format, const uint8_t* Data, size_t Size);

// SWF ADPCM: a 2-bit code size (2 to 5 bits), then packets of 4096 samples per channel, each
// starting with a 16-bit sample and a 6-bit step index per channel. Gives at most MaxSamples
// samples per channel, interleaved when stereo; stops at the end of the data.
std::vector<int16_t> DecodeSWFADPCM(const uint8_t* Data, size_t Size, bool Stereo, size_t MaxSamples);

// Decodes MP3 frames one after the other, keeping the decoder's state between calls (a stream
// sound's blocks). Gives interleaved stereo at the frames' own rate.
class TSWFMP3Decoder {
public:
    TSWFMP3Decoder();
    ~TSWFMP3Decoder();
    TSWFMP3Decoder(const TSWFMP3Decoder&) = delete;
    TSWFMP3Decoder& operator=(const TSWFMP3Decoder&) = delete;
    // Appends the decoded samples to Stereo and sets Rate; false when no decoder is available.
    // Damaged frames are skipped.
    bool Decode(const uint8_t* Data, size_t Size, std::vector<int16_t>& Stereo, int32_t& Rate);

    struct TState;

private:
    std::unique_ptr<TState> State_;
};

// AAC frames (raw, as FLV holds them) after the AudioSpecificConfig that describes them, decoded
// one after the other with the decoder's state kept between calls.
class TSWFAACDecoder {
public:
    TSWFAACDecoder(const uint8_t* Config, size_t Size);
    ~TSWFAACDecoder();
    TSWFAACDecoder(const TSWFAACDecoder&) = delete;
    TSWFAACDecoder& operator=(const TSWFAACDecoder&) = delete;
    // Appends the decoded samples to Stereo and sets Rate; false when no decoder is available.
    bool Decode(const uint8_t* Data, size_t Size, std::vector<int16_t>& Stereo, int32_t& Rate);

private:
    std::vector<uint8_t> Config_;
    std::unique_ptr<TSWFMP3Decoder::TState> State_;
};

// Nellymoser blocks (64 bytes, 256 mono samples each) at RateHz, appended to Stereo; false when
// no decoder is available. A trailing partial block is ignored.
bool DecodeNellymoser(const uint8_t* Data, size_t Size, int32_t RateHz, std::vector<int16_t>& Stereo);

// Native samples (interleaved when Channels is 2) at RateHz into stereo at the output rate, each
// output frame taking the native sample at its time. RateHz 5512 stands for 5512.5.
void AppendAtOutputRate(const int16_t* Samples, size_t Count, int Channels, int32_t RateHz,
                        std::vector<int16_t>& Stereo);

// A text of an MP3 file's ID3 tag: the frame's id (TIT2, COMM, ...) and its text as UTF-8. A
// version 2.3 or 2.4 tag at the start gives its text frames (T*** but TXXX) and comments (COMM) in
// file order; a file without one gives the version 1 tag at its end, whose fields are named as
// the script reads them (songname, artist, album, year, comment, track).
struct TID3Text {
    std::string Id;
    std::string Text;
};
std::vector<TID3Text> ReadID3Texts(std::string_view Bytes);

// A whole event sound decoded to stereo at the output rate: at most SampleCount samples per
// channel (MP3 after skipping its SeekSamples), and never more than the data holds.
std::vector<int16_t> DecodeEventSound(const TSWFDefineSound& Sound);

// Plays the sounds a movie starts. The player queues the sound tags of every frame it enters
// (cheap, no decoding); Render then starts and stops what they say and mixes one stretch of
// output, and Drop forgets everything when nothing listens, so that frame-by-frame capture does
// no sound work.
class TSWFSoundMixer {
public:
    TSWFSoundMixer();
    ~TSWFSoundMixer();

    // The movie's event sounds by id, and its exported names (lower case) for StartSound2.
    void AddSound(const TSWFDefineSound& Sound);
    void SetExports(const std::map<std::string, uint16_t>* Exports) { Exports_ = Exports; }
    // A sound tag of an entered frame of Timeline (any key that stays valid for the movie's life).
    void Queue(const TSWFObject& Tag, const void* Timeline);
    // Applies the queued tags and appends Frames mixed stereo frames to Out.
    void Render(size_t Frames, std::vector<int16_t>& Out);
    // Stops every sound and forgets the queue.
    void Drop();
    // Sounds playing or stream samples waiting.
    bool Active() const;
    // Sound tags of entered frames waiting for the next mix.
    bool Queued() const { return !Queue_.empty(); }
    // Whether the mix is heard: a sound output listens (the host says so when it sets one), and
    // nothing was dropped since the last mix. Sounds that cost work to prepare (a stream's
    // decoded audio) are made only then.
    bool Heard() const { return Heard_; }
    void SetHeard(bool Value) { Heard_ = Value; }
    // A button's sounds (DefineButtonSound), and the one its transition Condition (a
    // TSWFButtonCondition) plays, queued as a frame's sound is. Only the roll over and out, the
    // press and the release have sounds; drags and a release outside have none.
    void AddButtonSound(const TSWFDefineButtonSound& Sounds);
    void ButtonTransition(uint16_t ButtonId, uint8_t Condition);

    // Sounds that scripts start (the Sound class), by group: the target path of the Sound object
    // ("" for one without a target, whose gains apply to everything played). Gains are
    // left-to-left, right-to-left, left-to-right and right-to-right, 1 for full.
    struct TGains {
        double LL = 1, RL = 0, LR = 0, RR = 1;
    };
    // The event sound Id, or decoded stereo Samples at the output rate when given, from Offset
    // seconds in, Loops times; false when there is no such sound.
    bool StartScripted(uint16_t Id, std::shared_ptr<const std::vector<int16_t>> Samples, double Offset,
                       uint32_t Loops, const std::string& Group);
    // Stops the group's sounds (of sound Id only, when not 0); the group "" stops them everywhere.
    void StopScripted(const std::string& Group, uint16_t Id);
    void SetGains(const std::string& Group, const TGains& Gains);
    // Sound Id decoded to stereo at the output rate (kept for later starts); none when unknown.
    std::shared_ptr<const std::vector<int16_t>> DecodedSound(uint16_t Id);

private:
    struct TEnvelopePoint {
        uint32_t Pos44;
        uint16_t Left, Right;
    };
    struct TVoice {
        uint16_t SoundId = 0;
        std::shared_ptr<const std::vector<int16_t>> Samples;
        size_t Begin = 0, End = 0;   // output frames of the sound played each time round
        uint32_t LoopsLeft = 1;
        size_t Pos = 0;
        uint64_t Played = 0;         // output frames since the start, for the envelope
        std::vector<TEnvelopePoint> Envelope;
        std::string Group;             // scripted sounds: the Sound object's target
        bool Scripted = false;
    };
    struct TStream {
        const TSWFSoundStreamHead* Head = nullptr;
        std::deque<int16_t> Pending;   // stereo at the output rate
        std::unique_ptr<TSWFMP3Decoder> MP3;
        uint32_t SkipLeft = 0;         // MP3 latency samples still to skip at the stream's start
    };
    struct TQueued {
        const TSWFObject* Tag;
        const void* Timeline;
    };

    void Apply(const TQueued& Item);
    void Start(const TSWFStartSound& Start);
    void AddStreamBlock(TStream& Stream, const TSWFSoundStreamBlock& Block);

    std::map<uint16_t, const TSWFDefineSound*> Sounds_;
    std::map<uint16_t, std::shared_ptr<const std::vector<int16_t>>> Decoded_;
    size_t DecodedSamples_ = 0;
    const std::map<std::string, uint16_t>* Exports_ = nullptr;
    std::vector<TQueued> Queue_;
    std::vector<TVoice> Voices_;
    std::map<const void*, TStream> Streams_;
    std::map<std::string, TGains> Gains_;
    std::map<uint16_t, const TSWFDefineButtonSound*> ButtonSounds_;
    bool Heard_ = false;
};
