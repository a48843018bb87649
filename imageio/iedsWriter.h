// The capture file of a media graph: frames and samples multiplexed by libavformat into an AVI or
// ASF file, through a compressor (a libavcodec encoder name) when one is chosen; otherwise AVI
// holds the frames uncompressed and ASF as Windows Media Video.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "imagecore/ieutils.h"

class TIEMediaWriter {
public:
    struct Video {
        int32_t Width = 0, Height = 0;
        int32_t Rate = 0, Scale = 0;    // frames per second as rate / scale
        std::string Compressor;         // encoder name; empty for uncompressed frames
    };
    struct Audio {
        int32_t SampleRate = 0, Channels = 0;   // 16-bit interleaved samples
        std::string Compressor;                 // encoder name
    };

    ~TIEMediaWriter();
    TIEMediaWriter(const TIEMediaWriter&) = delete;
    TIEMediaWriter& operator=(const TIEMediaWriter&) = delete;

    // The multiplexer a capture file name asks for by its extension: "avi" or "asf", else "".
    static std::string MultiplexerFor(const std::string& fileName);
    // True when libavcodec has an encoder of that name for video (else audio).
    static bool HasEncoder(const std::string& name, bool video);
    // Creates the file with one video stream and, when audio is given, one audio stream (a video
    // of 0 x 0 with audio given: the audio stream alone). Nil (and
    // no file left) when the name asks for no multiplexer, a compressor is unknown or refuses
    // the stream, or the file cannot be written.
    static std::unique_ptr<TIEMediaWriter> Create(const std::string& fileName, const Video& video,
                                                  const Audio* audio);

    // The frame at time (100 ns from the start of the capture); frames must come in time order.
    bool WriteFrame(TIEBitmap& frame, int64_t time);
    // The next samples of the audio stream.
    bool WriteAudio(const int16_t* samples, size_t frames);
    // Flushes the encoders and writes the file's index. False when anything failed on the way:
    // the file is then removed, so that no broken file is left looking complete.
    bool Finish();
    bool HasAudio() const;

private:
    struct State;
    explicit TIEMediaWriter(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};
