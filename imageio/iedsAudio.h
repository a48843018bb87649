// The sound of a media file: its audio stream decoded with libavcodec into 16-bit interleaved
// samples, and the system's sound output (ALSA's default device) that plays them. Without a sound
// device the output takes the samples and drops them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TIEAudioSource {
public:
    ~TIEAudioSource();
    TIEAudioSource(const TIEAudioSource&) = delete;
    TIEAudioSource& operator=(const TIEAudioSource&) = delete;

    // Nil when the file cannot be opened or holds no audio stream with a decoder.
    static std::unique_ptr<TIEAudioSource> Open(const std::string& fileName);

    // The samples delivered: the stream's rate, one channel for mono streams, else two.
    int32_t SampleRate() const { return sampleRate_; }
    int32_t Channels() const { return channels_; }
    // Next delivery starts at the sample at time (100 ns from the start of the file).
    void SeekTime(int64_t time);
    // Appends the interleaved samples from the current time up to time (100 ns); false when the
    // stream ended before it.
    bool ReadUntil(int64_t time, std::vector<int16_t>& samples);
    // Time of the next sample to be delivered (100 ns).
    int64_t Position() const;
    // Length of the stream (100 ns), 0 when the file does not state it.
    int64_t Duration() const { return duration_; }

private:
    struct State;
    explicit TIEAudioSource(std::unique_ptr<State> state);
    // Decodes the next frame into pending samples; false at the end of the stream.
    bool DecodeFrame();

    std::unique_ptr<State> state_;
    int32_t sampleRate_ = 0;
    int32_t channels_ = 0;
    int64_t duration_ = 0;
    int64_t nextSample_ = 0;   // sample index (from the start) of the first pending sample
    std::vector<int16_t> pending_;
    bool ended_ = false;
};

// A sound output for 16-bit interleaved samples.
class TIEAudioOutput {
public:
    virtual ~TIEAudioOutput() = default;
    virtual void Write(const int16_t* samples, size_t frames) = 0;
    // True when the samples reach a sound device; false when they are dropped.
    virtual bool Audible() const = 0;
};

// Opens the system's sound output: ALSA's default playback device, else an output that drops
// the samples.
std::unique_ptr<TIEAudioOutput> IEOpenSystemAudioOutput(int32_t sampleRate, int32_t channels);
// What the media graph opens its sound output with (tests put a recorder in its place).
using TIEAudioOutputFactory = std::unique_ptr<TIEAudioOutput> (*)(int32_t sampleRate, int32_t channels);
inline TIEAudioOutputFactory IEOpenAudioOutput = IEOpenSystemAudioOutput;

// Keeps ALSA from printing its errors on the console: they reach the callers as results.
void IESilenceAlsa();
