/*
 * Decodes SWF sound data and mixes event sounds and streams into 16-bit stereo at
 * kSoundOutputRate. The decoders turn PCM, ADPCM, MP3 and Nellymoser data into native samples,
 * which AppendAtOutputRate resamples to interleaved stereo. TSWFSoundMixer keeps pointers to sound
 * and button-sound definitions and queues start and stream tags as frames run. It applies the
 * queue only at the start of Render, so tags queued between renders take effect together. Render
 * then mixes every voice, with envelope or group gains, drains each timeline's stream buffer,
 * applies the master gains and clamps. Decoded event sounds are shared between voices and cached
 * up to kMaxDecodedSamples.
 */
#include "player/media/SWFPlayerSound.h"

#include <algorithm>

#include "rtl/SysUtils.h"
#include "swf/SWFObjectsButtons.h"
#include "swf/SWFObjectsSounds.h"

namespace {


// Bounds on what a movie can make the mixer hold: a decoded event sound (five minutes of
// output), the sounds playing at once, and a stream's samples waiting to be played.
constexpr size_t kMaxSoundFrames = size_t(300) * kSoundOutputRate;
// Start requests beyond this many voices are ignored.
constexpr size_t kMaxVoices = 32;
// Counts interleaved values, two per stereo frame.
constexpr size_t kMaxStreamPending = size_t(5) * kSoundOutputRate * 2;
// Decoded event sounds kept for their next start, in samples (256 MB): past it the kept ones are
// forgotten (those playing keep theirs) and decode again when started.
constexpr size_t kMaxDecodedSamples = size_t(128) << 20;

// The ADPCM step sizes and the step-index changes per code size (2 to 5 bits), by the code's
// magnitude bits.
constexpr int32_t kStepSizes[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
constexpr int8_t kIndexChanges2[] = {-1, 2};
constexpr int8_t kIndexChanges3[] = {-1, -1, 2, 4};
constexpr int8_t kIndexChanges4[] = {-1, -1, -1, -1, 2, 4, 6, 8};
constexpr int8_t kIndexChanges5[] = {-1, -1, -1, -1, -1, -1, -1, -1, 1, 2, 4, 6, 8, 10, 13, 16};
// Indexed by the code size minus 2.
constexpr const int8_t* kIndexChanges[] = {kIndexChanges2, kIndexChanges3, kIndexChanges4, kIndexChanges5};

// Reads bits most significant first from a byte block; past the end it reports exhaustion.
class TBitReader {
public:
    // Bits_ is the total number of bits. Read checks no bounds, so callers must call Has first.
    TBitReader(const uint8_t* Data, size_t Size) : Data_(Data), Bits_(Size * 8) {}
    bool Has(size_t Count) const { return Pos_ + Count <= Bits_; }
    uint32_t Read(int Count) {
        uint32_t value = 0;
        for (int i = 0; i < Count; ++i, ++Pos_) value = value << 1 | ((Data_[Pos_ >> 3] >> (7 - (Pos_ & 7))) & 1);
        return value;
    }
    int32_t ReadSigned(int Count) {
        const uint32_t value = Read(Count);
        // Sign-extends a Count-bit value by shifting it to the top and back. Example: Count 4 with
        // value 0xF gives -1.
        return int32_t(value << (32 - Count)) >> (32 - Count);
    }

private:
    const uint8_t* Data_;
    size_t Bits_;
    size_t Pos_ = 0;
};

// The ADPCM predictor of one channel: the last sample and its index into the step table.
struct TADPCMChannel {
    int32_t Sample = 0;
    int32_t Index = 0;

    // Adds step, then step/2 and so on for each set magnitude bit from the highest down, and
    // finally the last halved step. Example: Bits 4, Code 5 and step 16 give 16 + 4 + 2 = 22
    // added; Code 13 subtracts it.
    int16_t Next(uint32_t Code, int Bits) {
        const uint32_t signBit = 1u << (Bits - 1);
        int32_t step = kStepSizes[Index];
        int32_t difference = 0;
        for (uint32_t bit = signBit >> 1; bit != 0; bit >>= 1, step >>= 1)
            if (Code & bit) difference += step;
        difference += step;
        // Sample stays within 16 bits and Index within the table's 89 entries.
        Sample = std::clamp(Code & signBit ? Sample - difference : Sample + difference, -32768, 32767);
        Index = std::clamp(Index + kIndexChanges[Bits - 2][Code & (signBit - 1)], 0, 88);
        return int16_t(Sample);
    }
};

// The envelope's level (0..32768) for one side at an output position: the points' levels joined
// by straight lines, the first before it and the last after it.
double EnvelopeLevel(const std::vector<uint32_t>& Positions, const std::vector<uint16_t>& Levels, uint64_t Pos) {
    // Callers pass at least one point. Example: points (0, 0) and (100, 32768) give 8192 at Pos
    // 25.
    if (Pos <= Positions.front()) return Levels.front();
    for (size_t i = 1; i < Positions.size(); ++i)
        if (Pos < Positions[i]) {
            const double t = double(Pos - Positions[i - 1]) / double(Positions[i] - Positions[i - 1]);
            return Levels[i - 1] + t * (double(Levels[i]) - Levels[i - 1]);
        }
    return Levels.back();
}

}  // namespace

void TSWFMemorySoundSink::Write(const int16_t* Data, size_t Frames) {
    // Data holds interleaved stereo, two values per frame.
    Samples.insert(Samples.end(), Data, Data + Frames * 2);
}

int32_t SoundRateHz(uint8_t RateCode) {
    static constexpr int32_t kRates[] = {5512, 11025, 22050, 44100};
    // Only the low two bits are used, so every code maps to one of the four rates.
    return kRates[RateCode & 3];
}

// Only whole frames are decoded, and a trailing partial frame is dropped. 16-bit samples are
// signed little-endian; 8-bit samples are unsigned, centred on 128 and widened by shifting.
// Example: 8-bit 255 gives 127 << 8 = 32512.
std::vector<int16_t> DecodeSWFPCM(const TSWFSoundFormat& Format, const uint8_t* Data, size_t Size) {
    std::vector<int16_t> samples;
    const size_t width = Format.Is16Bit ? 2 : 1;
    const size_t frameBytes = width * (Format.Stereo ? 2 : 1);
    const size_t count = Size / frameBytes * (Format.Stereo ? 2 : 1);
    samples.reserve(count);
    for (size_t i = 0; i < count; ++i)
        samples.push_back(Format.Is16Bit ? int16_t(Data[2 * i] | Data[2 * i + 1] << 8) : int16_t((Data[i] - 128) << 8));
    return samples;
}

// Reads a 2-bit code-size header, then packets until MaxSamples frames are produced or the data
// runs out; stereo samples come out interleaved.
std::vector<int16_t> DecodeSWFADPCM(const uint8_t* Data, size_t Size, bool Stereo, size_t MaxSamples) {
    std::vector<int16_t> samples;
    TBitReader bits(Data, Size);
    if (!bits.Has(2)) return samples;
    const int codeBits = int(bits.Read(2)) + 2;
    const int channels = Stereo ? 2 : 1;
    TADPCMChannel state[2];
    size_t produced = 0;
    // Each packet: per channel a 16-bit sample and a 6-bit index, then up to 4095 codes per
    // channel, the channels' codes alternating.
    while (produced < MaxSamples && bits.Has(size_t(22 * channels))) {
        for (int c = 0; c < channels; ++c) {
            state[c].Sample = bits.ReadSigned(16);
            state[c].Index = int32_t(bits.Read(6));
            samples.push_back(int16_t(state[c].Sample));
        }
        // The packet's initial sample is itself one output frame.
        ++produced;
        // Codes are read only when every channel's code is present, so a partial frame at the end
        // is dropped.
        for (int i = 0; i < 4095 && produced < MaxSamples && bits.Has(size_t(codeBits * channels)); ++i, ++produced)
            for (int c = 0; c < channels; ++c) samples.push_back(state[c].Next(bits.Read(codeBits), codeBits));
    }
    return samples;
}

// Resamples by taking the nearest earlier source frame and appends interleaved stereo. Mono is
// copied to both sides; with more channels the first and the last are taken.
void AppendAtOutputRate(const int16_t* Samples, size_t Count, int Channels, int32_t RateHz,
                        std::vector<int16_t>& Stereo) {
    if (Channels < 1 || RateHz <= 0) return;
    const size_t frames = Count / size_t(Channels);
    // Twice the rate, so that 5512.5 Hz is a whole number.
    const uint64_t doubleRate = RateHz == 5512 ? 11025 : uint64_t(RateHz) * 2;
    // Output frames scale by kSoundOutputRate over the source rate. At 5512 Hz the doubled rate of
    // 11025 keeps the ratio exact, and a source at half the output rate yields two output frames
    // per source frame.
    const uint64_t outFrames = frames * uint64_t(kSoundOutputRate) * 2 / doubleRate;
    Stereo.reserve(Stereo.size() + size_t(outFrames) * 2);
    for (uint64_t i = 0; i < outFrames; ++i) {
        // The source frame for output frame i, rounded down, so it always lies below frames.
        const size_t source = size_t(i * doubleRate / (uint64_t(kSoundOutputRate) * 2));
        Stereo.push_back(Samples[source * size_t(Channels)]);
        Stereo.push_back(Samples[source * size_t(Channels) + size_t(Channels - 1)]);
    }
}

// The rate of a Nellymoser format: 4 and 5 have their own, 6 the rate code's; 0 for others.
static int32_t NellymoserRate(const TSWFSoundFormat& Format) {
    switch (Format.Format) {
        case 4: return 16000;
        case 5: return 8000;
        case sfNellymoser: return SoundRateHz(Format.Rate);
        default: return 0;
    }
}

// Decodes a DefineSound's data to output-rate stereo, limited to SampleCount frames and to
// kMaxSoundFrames output frames; an unknown format or a failed decode gives an empty vector.
std::vector<int16_t> DecodeEventSound(const TSWFDefineSound& Sound) {
    const TSWFSoundFormat format{Sound.SoundFormat, Sound.SoundRate, Sound.SoundSize, Sound.SoundType};
    const int channels = format.Stereo ? 2 : 1;
    const uint8_t* data = Sound.Data.data();
    const size_t size = Sound.Data.size();
    std::vector<int16_t> stereo;
    // The native samples that fit into the output bound.
    const size_t maxNative = size_t(uint64_t(kMaxSoundFrames) * uint64_t(SoundRateHz(format.Rate)) / kSoundOutputRate) + 1;
    // A SampleCount of 0 leaves wanted at 0, so PCM, ADPCM and Nellymoser produce nothing, while
    // MP3 then keeps all of its output.
    const size_t wanted = std::min<size_t>(Sound.SampleCount, maxNative);
    std::vector<int16_t> native;
    int32_t rate = SoundRateHz(format.Rate);
    int nativeChannels = channels;
    switch (format.Format) {
        case sfUncompressed:
        case sfUncompressedLE:
            native = DecodeSWFPCM(format, data, size);
            // PCM samples are interleaved by channel, so the frame limit is multiplied by
            // channels.
            native.resize(std::min(native.size(), wanted * size_t(channels)));
            break;
        case sfADPCM:
            native = DecodeSWFADPCM(data, size, format.Stereo, wanted);
            break;
        case sfMP3: {
            // The data starts after the SeekSamples word, which the tag already took.
            TSWFMP3Decoder decoder;
            if (!decoder.Decode(data, size, native, rate)) return stereo;
            // MP3 and Nellymoser output is treated as interleaved stereo, whatever the format's
            // channel flag says.
            nativeChannels = 2;
            // SeekSamples frames at the start are dropped, two values per frame.
            const size_t skip = std::min(native.size(), size_t(Sound.SeekSamples) * 2);
            native.erase(native.begin(), native.begin() + std::ptrdiff_t(skip));
            if (Sound.SampleCount > 0) native.resize(std::min(native.size(), wanted * 2));
            break;
        }
        case 4:
        case 5:
        case sfNellymoser:
            rate = NellymoserRate(format);
            if (!DecodeNellymoser(data, std::min(size, (wanted + 255) / 256 * 64), rate, native)) return stereo;
            nativeChannels = 2;
            native.resize(std::min(native.size(), wanted * 2));
            break;
        default:
            return stereo;
    }
    AppendAtOutputRate(native.data(), native.size(), nativeChannels, rate, stereo);
    // The output bound is applied again after resampling.
    stereo.resize(std::min(stereo.size(), kMaxSoundFrames * 2));
    return stereo;
}

TSWFSoundMixer::TSWFSoundMixer() = default;
TSWFSoundMixer::~TSWFSoundMixer() = default;

// Stores a pointer, so the definition must outlive the mixer; a later sound with the same id
// replaces the earlier one.
void TSWFSoundMixer::AddSound(const TSWFDefineSound& Sound) { Sounds_[Sound.SoundId] = &Sound; }

// Records a tag for the next Render; Timeline tells which stream a stream head or block belongs
// to.
void TSWFSoundMixer::Queue(const TSWFObject& Tag, const void* Timeline) {
    // A movie that starts sounds in every frame while nothing renders them cannot grow the queue.
    if (Queue_.size() < 4096) Queue_.push_back({&Tag, Timeline});
}

// Forgets everything queued and playing; the decoded cache, definitions, exports and gains are
// kept.
void TSWFSoundMixer::Drop() {
    Heard_ = false;
    Queue_.clear();
    Voices_.clear();
    Streams_.clear();
}

void TSWFSoundMixer::AddButtonSound(const TSWFDefineButtonSound& Sounds) { ButtonSounds_[Sounds.ButtonId] = &Sounds; }

void TSWFSoundMixer::ButtonTransition(uint16_t ButtonId, uint8_t Condition) {
    auto found = ButtonSounds_.find(ButtonId);
    if (found == ButtonSounds_.end()) return;
    // The records are made on first use through non-const getters: read the flags first.
    auto& sounds = const_cast<TSWFDefineButtonSound&>(*found->second);
    const TSWFStartSound* record = nullptr;
    if (Condition == bcIdleToOverUp && sounds.HasIdleToOverUp) record = &sounds.GetIdleToOverUpSound();
    else if (Condition == bcOverUpToIdle && sounds.HasOverUpToIdle) record = &sounds.GetOverUpToIdleSound();
    else if (Condition == bcOverUpToOverDown && sounds.HasOverUpToOverDown) record = &sounds.GetOverUpToOverDownSound();
    else if (Condition == bcOverDownToOverUp && sounds.HasOverDownToOverUp) record = &sounds.GetOverDownToOverUpSound();
    // A sound id of 0 queues nothing.
    if (record && record->SoundId != 0) Queue(*record, nullptr);
}

// A stream counts as active only while samples are waiting in it.
bool TSWFSoundMixer::Active() const {
    if (!Voices_.empty()) return true;
    return std::any_of(Streams_.begin(), Streams_.end(), [](const auto& s) { return !s.second.Pending.empty(); });
}

// Start tags begin voices. A stream head resets its timeline's stream, and blocks are decoded only
// for a timeline whose head has been seen.
void TSWFSoundMixer::Apply(const TQueued& Item) {
    switch (Item.Tag->TagID) {
        case kStartSound:
        case kStartSound2:
            Start(static_cast<const TSWFStartSound&>(*Item.Tag));
            break;
        case kSoundStreamHead:
        case kSoundStreamHead2: {
            TStream& stream = Streams_[Item.Timeline];
            stream = TStream();
            stream.Head = static_cast<const TSWFSoundStreamHead*>(Item.Tag);
            // A negative latency seek counts as none.
            stream.SkipLeft = uint32_t(std::max(0, stream.Head->LatencySeek));
            break;
        }
        case kSoundStreamBlock: {
            auto found = Streams_.find(Item.Timeline);
            if (found != Streams_.end() && found->second.Head)
                AddStreamBlock(found->second, static_cast<const TSWFSoundStreamBlock&>(*Item.Tag));
            break;
        }
        default:
            break;
    }
}

// StartSound2 names its sound by class, looked up in lower case in Exports_; without an export
// table or a match, nothing starts.
void TSWFSoundMixer::Start(const TSWFStartSound& Start) {
    uint16_t id = Start.SoundId;
    if (Start.TagID == kStartSound2) {
        if (!Exports_) return;
        auto exported = Exports_->find(LowerCase(Start.SoundClassName));
        if (exported == Exports_->end()) return;
        id = exported->second;
    }
    auto sound = Sounds_.find(id);
    if (sound == Sounds_.end()) return;
    const auto playing = [&](const TVoice& v) { return v.SoundId == id; };
    // SyncStop stops every voice of this sound, scripted ones included, and starts nothing.
    if (Start.SyncStop) {
        std::erase_if(Voices_, playing);
        return;
    }
    // With SyncNoMultiple, a sound that is already playing is not started again.
    if (Start.SyncNoMultiple && std::any_of(Voices_.begin(), Voices_.end(), playing)) return;
    if (Voices_.size() >= kMaxVoices) return;
    const auto decoded = DecodedSound(id);
    TVoice voice;
    voice.SoundId = id;
    voice.Samples = decoded;
    const size_t frames = decoded->size() / 2;
    // The out point is clamped to the decoded length and the in point to the out point; an empty
    // range adds no voice.
    voice.End = Start.HasOutPoint ? std::min<size_t>(Start.OutPoint(), frames) : frames;
    voice.Begin = Start.HasInPoint ? std::min<size_t>(Start.InPoint(), voice.End) : 0;
    // A loop count of 0 still plays once.
    voice.LoopsLeft = Start.HasLoops ? std::max<uint32_t>(Start.LoopCount(), 1) : 1;
    voice.Pos = voice.Begin;
    if (Start.HasEnvelope)
        for (int32_t i = 0; i < Start.SoundEnvelopes.Count(); ++i) {
            const TSWFSoundEnvelope& point = *Start.SoundEnvelopes.Items(i);
            // Envelope positions are later compared with Played, the output frames this voice has
            // mixed so far.
            voice.Envelope.push_back({point.Pos44, point.LeftLevel, point.RightLevel});
        }
    if (voice.Begin < voice.End) Voices_.push_back(std::move(voice));
}

// Returns the cached decode, or decodes the sound and caches it; the result is null only when the
// id has no definition. An empty decode is cached as well.
std::shared_ptr<const std::vector<int16_t>> TSWFSoundMixer::DecodedSound(uint16_t Id) {
    auto sound = Sounds_.find(Id);
    if (sound == Sounds_.end()) return nullptr;
    auto kept = Decoded_.find(Id);
    if (kept == Decoded_.end()) {
        auto samples = std::make_shared<const std::vector<int16_t>>(DecodeEventSound(*sound->second));
        // When a new decode would pass the bound, the whole cache is dropped first; voices hold
        // their own shared_ptr, so the samples they play stay alive.
        if (DecodedSamples_ + samples->size() > kMaxDecodedSamples) {
            Decoded_.clear();
            DecodedSamples_ = 0;
        }
        DecodedSamples_ += samples->size();
        kept = Decoded_.emplace(Id, std::move(samples)).first;
    }
    return kept->second;
}

// Returns false only when no samples can be found; a full voice list still returns true.
bool TSWFSoundMixer::StartScripted(uint16_t Id, std::shared_ptr<const std::vector<int16_t>> Samples, double Offset,
                                   uint32_t Loops, const std::string& Group) {
    if (!Samples) Samples = DecodedSound(Id);
    if (!Samples) return false;
    if (Voices_.size() >= kMaxVoices) return true;
    TVoice voice;
    voice.SoundId = Id;
    voice.Group = Group;
    voice.Scripted = true;
    voice.End = Samples->size() / 2;
    // The offset applies to every loop, as the original starts each loop there.
    const double begin = std::max(0.0, Offset) * kSoundOutputRate;
    // Offset is in seconds at the output rate; an offset at or past the end clamps to End, and
    // then no voice is added.
    voice.Begin = begin < double(voice.End) ? size_t(begin) : voice.End;
    voice.LoopsLeft = std::max<uint32_t>(Loops, 1);
    voice.Pos = voice.Begin;
    voice.Samples = std::move(Samples);
    if (voice.Begin < voice.End) Voices_.push_back(std::move(voice));
    return true;
}

void TSWFSoundMixer::StopScripted(const std::string& Group, uint16_t Id) {
    std::erase_if(Voices_, [&](const TVoice& Voice) {
        // An empty Group matches every voice, scripted or not, and Id 0 matches every sound; when
        // both are empty, streams stop too.
        return (Group.empty() || (Voice.Scripted && Voice.Group == Group)) && (Id == 0 || Voice.SoundId == Id);
    });
    if (Group.empty() && Id == 0) Streams_.clear();
}

// The group "" holds the master gains that Render applies to the whole mix.
void TSWFSoundMixer::SetGains(const std::string& Group, const TGains& Gains) { Gains_[Group] = Gains; }

// Decodes one stream block and appends it, resampled, to Pending; a failed decode adds nothing.
// The MP3 decoder is created once per stream and reused for every later block.
void TSWFSoundMixer::AddStreamBlock(TStream& Stream, const TSWFSoundStreamBlock& Block) {
    const TSWFSoundStreamHead& head = *Stream.Head;
    const TSWFSoundFormat format{head.StreamSoundCompression, head.StreamSoundRate, head.StreamSoundSize,
                                 head.StreamSoundType};
    std::vector<int16_t> native;
    int32_t rate = SoundRateHz(format.Rate);
    int channels = format.Stereo ? 2 : 1;
    switch (format.Format) {
        case sfUncompressed:
        case sfUncompressedLE:
            native = DecodeSWFPCM(format, Block.Data.data(), Block.Data.size());
            break;
        case sfADPCM:
            native = DecodeSWFADPCM(Block.Data.data(), Block.Data.size(), format.Stereo, kMaxStreamPending);
            break;
        case sfMP3: {
            if (!Stream.MP3) Stream.MP3 = std::make_unique<TSWFMP3Decoder>();
            if (!Stream.MP3->Decode(Block.Data.data(), Block.Data.size(), native, rate)) return;
            channels = 2;
            // LatencySeek frames are dropped over as many blocks as needed; SkipLeft holds what
            // remains to drop.
            const size_t skip = std::min<size_t>(native.size() / 2, Stream.SkipLeft);
            native.erase(native.begin(), native.begin() + std::ptrdiff_t(skip * 2));
            Stream.SkipLeft -= uint32_t(skip);
            break;
        }
        case 4:
        case 5:
        case sfNellymoser:
            rate = NellymoserRate(format);
            if (!DecodeNellymoser(Block.Data.data(), Block.Data.size(), rate, native)) return;
            channels = 2;
            break;
        default:
            return;
    }
    std::vector<int16_t> stereo;
    AppendAtOutputRate(native.data(), native.size(), channels, rate, stereo);
    Stream.Pending.insert(Stream.Pending.end(), stereo.begin(), stereo.end());
    // A stream that runs ahead of playback loses its oldest samples rather than growing.
    if (Stream.Pending.size() > kMaxStreamPending)
        Stream.Pending.erase(Stream.Pending.begin(),
                             Stream.Pending.begin() + std::ptrdiff_t(Stream.Pending.size() - kMaxStreamPending));
}

// Applies the queued tags, sums Frames output frames in 32 bits, then clamps them and appends them
// to Out.
void TSWFSoundMixer::Render(size_t Frames, std::vector<int16_t>& Out) {
    Heard_ = true;
    for (const TQueued& item : Queue_) Apply(item);
    Queue_.clear();
    std::vector<int32_t> mix(Frames * 2, 0);
    for (TVoice& voice : Voices_) {
        std::vector<uint32_t> positions;
        std::vector<uint16_t> left, right;
        for (const TEnvelopePoint& point : voice.Envelope) {
            positions.push_back(point.Pos44);
            left.push_back(point.Left);
            right.push_back(point.Right);
        }
        // A scripted sound's group gains (volume, pan, transform of its target's Sound objects);
        // the gains of the group "" apply to the whole mix below.
        const auto gains = voice.Scripted && !voice.Group.empty() ? Gains_.find(voice.Group) : Gains_.end();
        // A voice past its last loop stops adding; each loop restarts at Begin, not at 0.
        for (size_t i = 0; i < Frames && voice.LoopsLeft > 0; ++i) {
            // Pos stays below End, and End never exceeds the frame count, so both values read lie
            // inside the samples.
            const int16_t* sample = voice.Samples->data() + voice.Pos * 2;
            if (gains != Gains_.end()) {
                const TGains& g = gains->second;
                // Group gains form a 2x2 matrix: LL and LR carry the left input to the left and
                // right outputs, RL and RR the right input; envelopes are not applied to such
                // voices.
                mix[2 * i] += int32_t(sample[0] * g.LL + sample[1] * g.RL);
                mix[2 * i + 1] += int32_t(sample[0] * g.LR + sample[1] * g.RR);
            } else if (positions.empty()) {
                mix[2 * i] += sample[0];
                mix[2 * i + 1] += sample[1];
            } else {
                // Envelope levels run from 0 to 32768, so 32768 passes the sample through
                // unchanged.
                mix[2 * i] += int32_t(sample[0] * EnvelopeLevel(positions, left, voice.Played) / 32768.0);
                mix[2 * i + 1] += int32_t(sample[1] * EnvelopeLevel(positions, right, voice.Played) / 32768.0);
            }
            ++voice.Played;
            if (++voice.Pos >= voice.End) {
                voice.Pos = voice.Begin;
                --voice.LoopsLeft;
            }
        }
    }
    // Finished voices are removed only after every voice has been mixed.
    std::erase_if(Voices_, [](const TVoice& v) { return v.LoopsLeft == 0; });
    for (auto& [timeline, stream] : Streams_) {
        // A stream keeps up with its frames: what the frames before this interval left unplayed
        // (the first frame's block, shown before playback began) gives way to this frame's.
        const size_t behind = stream.Pending.size() / 2;
        if (behind > Frames + Frames / 2)
            stream.Pending.erase(stream.Pending.begin(), stream.Pending.begin() + std::ptrdiff_t((behind - Frames) * 2));
        const size_t available = std::min(stream.Pending.size() / 2, Frames);
        // Stream samples fill the start of the interval; a short buffer leaves the rest silent.
        for (size_t i = 0; i < available * 2; ++i) mix[i] += stream.Pending[i];
        stream.Pending.erase(stream.Pending.begin(), stream.Pending.begin() + std::ptrdiff_t(available * 2));
    }
    // The gains of Sound objects without a target apply to everything.
    if (auto master = Gains_.find(""); master != Gains_.end())
        for (size_t i = 0; i < Frames; ++i) {
            const TGains& g = master->second;
            const double left = mix[2 * i], right = mix[2 * i + 1];
            mix[2 * i] = int32_t(left * g.LL + right * g.RL);
            mix[2 * i + 1] = int32_t(left * g.LR + right * g.RR);
        }
    Out.reserve(Out.size() + mix.size());
    // Sums beyond 16 bits saturate rather than wrap.
    for (int32_t value : mix) Out.push_back(int16_t(std::clamp(value, -32768, 32767)));
}
