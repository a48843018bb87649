// Video streams: frames encoded by libavcodec's own encoders (screen video, which is lossless,
// and Sorenson H.263) into DefineVideoStream and VideoFrame tags play back as the placement's
// ratio selects them, forward and back; in an FLV file, a NetStream attached to a placed video
// shows them at the stream's time.
#include <gtest/gtest.h>

#include <map>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "movie/FlashObjectsActions.h"
#include "player/media/SWFPlayerLoadFLV.h"
#include "player/tests/LoadSeeds.h"
#include "player/tests/PlayerTestUtil.h"
#include "rtl/ZLib.h"
#include "swf/SWFObjectsPlace.h"
#include "swf/SWFObjectsVideo.h"

using namespace playertest;

namespace {

constexpr int kVideoWidth = 32, kVideoHeight = 16;
const TPixel kFrameColors[] = {{255, 0, 0}, {0, 160, 0}, {0, 0, 255}};

// Fills a frame of the size above with one flat colour: BGR for screen video, else YUV 4:2:0.
void FillFrame(AVFrame* Frame, TPixel C, bool Screen) {
    for (int y = 0; y < kVideoHeight; ++y)
        for (int x = 0; x < kVideoWidth; ++x) {
            if (Screen) {
                uint8_t* p = Frame->data[0] + y * Frame->linesize[0] + x * 3;
                p[0] = uint8_t(C.B);
                p[1] = uint8_t(C.G);
                p[2] = uint8_t(C.R);
            } else {
                // BT.601 limited range.
                Frame->data[0][y * Frame->linesize[0] + x] = uint8_t(16 + (65.7 * C.R + 129 * C.G + 25 * C.B) / 256);
                if (x % 2 == 0 && y % 2 == 0) {
                    Frame->data[1][y / 2 * Frame->linesize[1] + x / 2] = uint8_t(128 + (-37.9 * C.R - 74.5 * C.G + 112.4 * C.B) / 256);
                    Frame->data[2][y / 2 * Frame->linesize[2] + x / 2] = uint8_t(128 + (112.4 * C.R - 94.2 * C.G - 18.2 * C.B) / 256);
                }
            }
        }
}

// The three frames, one flat colour each, encoded with the codec; empty when it is missing.
std::vector<TBytes> EncodeFrames(AVCodecID Codec) {
    std::vector<TBytes> packets;
    const AVCodec* codec = avcodec_find_encoder(Codec);
    if (!codec) return packets;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    const bool screen = Codec == AV_CODEC_ID_FLASHSV;
    context->width = kVideoWidth;
    context->height = kVideoHeight;
    context->time_base = AVRational{1, 12};
    context->pix_fmt = screen ? AV_PIX_FMT_BGR24 : AV_PIX_FMT_YUV420P;
    context->gop_size = 1;
    context->bit_rate = 400000;
    if (avcodec_open2(context, codec, nullptr) != 0) {
        avcodec_free_context(&context);
        return packets;
    }
    AVFrame* frame = av_frame_alloc();
    frame->format = context->pix_fmt;
    frame->width = kVideoWidth;
    frame->height = kVideoHeight;
    av_frame_get_buffer(frame, 0);
    AVPacket* packet = av_packet_alloc();
    for (int i = 0; i < 3; ++i) {
        av_frame_make_writable(frame);
        FillFrame(frame, kFrameColors[i], screen);
        frame->pts = i;
        avcodec_send_frame(context, frame);
        while (avcodec_receive_packet(context, packet) == 0) {
            packets.emplace_back(packet->data, packet->data + packet->size);
            av_packet_unref(packet);
        }
    }
    avcodec_send_frame(context, nullptr);
    while (avcodec_receive_packet(context, packet) == 0) {
        packets.emplace_back(packet->data, packet->data + packet->size);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
    return packets;
}

bool Near(const TPixel& A, const TPixel& B, int Tolerance) {
    return std::abs(A.R - B.R) <= Tolerance && std::abs(A.G - B.G) <= Tolerance && std::abs(A.B - B.B) <= Tolerance;
}

}  // namespace

TEST(SWFPlayerVideo, StreamFramesFollowTheRatio) {
    struct Case {
        const char* Name;
        AVCodecID Codec;
        uint8_t CodecId;
        int Tolerance;
    };
    for (const Case& c : {Case{"video-screen", AV_CODEC_ID_FLASHSV, 3, 0}, Case{"video-h263", AV_CODEC_ID_FLV1, 2, 24}}) {
        SCOPED_TRACE(c.Name);
        const std::vector<TBytes> packets = EncodeFrames(c.Codec);
        ASSERT_EQ(packets.size(), 3u);
        testsupport::TempDir dir;
        auto movie = NewMovie(2 * kVideoWidth, 2 * kVideoHeight, 12, 7);
        auto stream = std::make_unique<TSWFDefineVideoStream>();
        stream->CharacterID = 10;
        stream->CodecId = c.CodecId;
        stream->Width = kVideoWidth;
        stream->Height = kVideoHeight;
        stream->NumFrames = 3;
        movie->InsertObject(std::move(stream));
        for (uint16_t i = 0; i < 3; ++i) {
            auto frame = std::make_unique<TSWFVideoFrame>();
            frame->StreamId = 10;
            frame->FrameNum = i;
            frame->Data = packets[i];
            movie->InsertObject(std::move(frame));
            auto place = std::make_unique<TSWFPlaceObject2>();
            place->Depth = 1;
            if (i == 0) place->SetCharacterID(10);
            else place->PlaceFlagMove = true;
            place->SetRatio(i);
            movie->InsertObject(std::move(place));
            movie->ShowFrame();
        }
        auto player = SaveAndLoad(*movie, dir, c.Name);
        ASSERT_EQ(player->TotalFrames(), 3);
        for (int f : {0, 1, 2, 0, 2}) {
            player->GotoFrame(f);
            auto bitmap = RenderFrame(*player, 2 * kVideoWidth, 2 * kVideoHeight, dir, c.Name + std::to_string(f));
            EXPECT_TRUE(Near(PixelAt(*bitmap, 16, 8), kFrameColors[f], c.Tolerance)) << f << ": " << PixelAt(*bitmap, 16, 8);
            EXPECT_EQ(PixelAt(*bitmap, 40, 24), (TPixel{255, 255, 255}));
        }
    }
}

// A placed video's display properties read and set as a clip's do, and what it draws follows them.
TEST(SWFPlayerVideo, AVideoHasTheDisplayPropertiesOfAClip) {
    const std::vector<TBytes> packets = EncodeFrames(AV_CODEC_ID_FLASHSV);
    ASSERT_EQ(packets.size(), 3u);
    testsupport::TempDir dir;
    auto movie = NewMovie(2 * kVideoWidth, 2 * kVideoHeight, 12, 8);
    auto stream = std::make_unique<TSWFDefineVideoStream>();
    stream->CharacterID = 10;
    stream->CodecId = 3;
    stream->Width = kVideoWidth;
    stream->Height = kVideoHeight;
    stream->NumFrames = 1;
    movie->InsertObject(std::move(stream));
    auto frame = std::make_unique<TSWFVideoFrame>();
    frame->StreamId = 10;
    frame->Data = packets[0];
    movie->InsertObject(std::move(frame));
    auto place = std::make_unique<TSWFPlaceObject2>();
    place->Depth = 1;
    place->SetCharacterID(10);
    place->SetName("vid");
    movie->InsertObject(std::move(place));
    ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
        "function show() { trace(vid._x + ' ' + vid._y + ' ' + vid._width + 'x' + vid._height + ' ' + vid._xscale + ' '"
        " + vid._yscale + ' ' + vid._alpha + ' ' + vid._visible + ' ' + vid._name); }\n"
        "show(); vid._xscale = 200; vid._alpha = 50; vid._visible = false; show();\n"
        "vid._width = 16; vid._height = 32; vid._visible = true; vid._alpha = 100; show(); vid._x = 32; vid._y = 0;\n"
        // Named as a clip is.
        "trace('' + vid); trace(String(vid));"));
    movie->ShowFrame();
    std::string traced;
    auto player = SaveAndLoadTracing(*movie, dir, "video-properties", traced);
    EXPECT_EQ(traced, "0 0 32x16 100 100 100 true vid\n0 0 64x16 200 100 50 false vid\n0 0 16x32 50 200 100 true vid\n"
                      "_level0.vid\n_level0.vid\n");
    // Moved right by its own width and drawn half as wide, twice as high.
    auto bitmap = RenderFrame(*player, 2 * kVideoWidth, 2 * kVideoHeight, dir, "video-properties");
    EXPECT_EQ(PixelAt(*bitmap, 36, 24), kFrameColors[0]);
    EXPECT_EQ(PixelAt(*bitmap, 44, 8), kFrameColors[0]);
    EXPECT_EQ(PixelAt(*bitmap, 16, 8), (TPixel{255, 255, 255}));
    EXPECT_EQ(PixelAt(*bitmap, 52, 8), (TPixel{255, 255, 255}));
}

TEST(SWFPlayerVideo, FramesOfAnySizeDecode) {
    // Screen video frames of sizes whose rows are no whole number of the scaler's vector words:
    // each is one 16 x 16 block of a flat colour, shown at 20 times its size.
    const TPixel color{40, 200, 90};
    for (auto [width, height] : {std::pair{1, 1}, {3, 1}, {2, 3}, {5, 2}, {15, 1}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        TBytes pixels;
        for (int i = 0; i < width * height; ++i) pixels.insert(pixels.end(), {uint8_t(color.B), uint8_t(color.G), uint8_t(color.R)});
        const TBytes block = ZCompressBytes(pixels.data(), pixels.size());
        // Block width and image width, block height and image height (4 and 12 bits each), then
        // the block's compressed size and data.
        TBytes data = {uint8_t(width >> 8), uint8_t(width), uint8_t(height >> 8), uint8_t(height),
                       uint8_t(block.size() >> 8), uint8_t(block.size())};
        data.insert(data.end(), block.begin(), block.end());
        testsupport::TempDir dir;
        auto movie = NewMovie(width * 20, height * 20, 12, 7);
        auto stream = std::make_unique<TSWFDefineVideoStream>();
        stream->CharacterID = 10;
        stream->CodecId = 3;
        stream->Width = uint16_t(width * 20);
        stream->Height = uint16_t(height * 20);
        stream->NumFrames = 1;
        movie->InsertObject(std::move(stream));
        auto frame = std::make_unique<TSWFVideoFrame>();
        frame->StreamId = 10;
        frame->Data = data;
        movie->InsertObject(std::move(frame));
        auto place = std::make_unique<TSWFPlaceObject2>();
        place->Depth = 1;
        place->SetCharacterID(10);
        movie->InsertObject(std::move(place));
        movie->ShowFrame();
        const std::string name = "video-" + std::to_string(width) + "x" + std::to_string(height);
        auto player = SaveAndLoad(*movie, dir, name);
        auto bitmap = RenderFrame(*player, width * 20, height * 20, dir, name);
        EXPECT_EQ(PixelAt(*bitmap, width * 10, height * 10), color);
    }
}

namespace {

// An FLV file of video tags, one per packet, at the given times (ms): key frames of codec CodecId.
std::string MakeFLV(const std::vector<TBytes>& Packets, const std::vector<uint32_t>& Times, uint8_t CodecId) {
    const auto put = [](std::string& Out, uint32_t Value, int Bytes) {
        for (int i = Bytes - 1; i >= 0; --i) Out += char(Value >> (8 * i));
    };
    std::string flv("FLV\x01\x01\x00\x00\x00\x09", 9);
    put(flv, 0, 4);
    for (size_t i = 0; i < Packets.size(); ++i) {
        const uint32_t size = uint32_t(Packets[i].size()) + 1;
        flv += '\x09';
        put(flv, size, 3);
        put(flv, Times[i] & 0xFFFFFF, 3);
        put(flv, Times[i] >> 24, 1);
        put(flv, 0, 3);
        flv += char(0x10 | CodecId);
        flv.append(Packets[i].begin(), Packets[i].end());
        put(flv, 11 + size, 4);
    }
    return flv;
}

}  // namespace

TEST(SWFPlayerVideo, ANetStreamShowsInAnAttachedVideoAtTheStreamsTime) {
    // Screen video (lossless) frames red, green and blue at 0, 400 and 800 ms, played into a
    // placed video that has no frames of its own; at 12 frames a second frame f shows the stream
    // at about (f - 1) × 83 ms, as the stream opens on the frame after play.
    const std::vector<TBytes> packets = EncodeFrames(AV_CODEC_ID_FLASHSV);
    ASSERT_EQ(packets.size(), 3u);
    testsupport::TempDir dir;
    {
        const std::string flv = MakeFLV(packets, {0, 400, 800}, 3);
        testsupport::WriteFile(dir.File("clip.flv"), testsupport::Bytes(flv.begin(), flv.end()));
    }
    auto movie = NewMovie(2 * kVideoWidth, 2 * kVideoHeight, 12, 8);
    auto stream = std::make_unique<TSWFDefineVideoStream>();
    stream->CharacterID = 10;
    stream->Width = kVideoWidth;
    stream->Height = kVideoHeight;
    movie->InsertObject(std::move(stream));
    auto place = std::make_unique<TSWFPlaceObject2>();
    place->Depth = 1;
    place->SetCharacterID(10);
    place->SetName("vid");
    movie->InsertObject(std::move(place));
    const std::map<int, std::string> scripts = {
        {0, "var nc = new NetConnection(); nc.connect(null); var ns = new NetStream(nc);"
            " trace(vid.width + ' ' + (vid instanceof Video)); vid.attachVideo(ns); ns.play('clip.flv');"},
        {17, "trace(vid.width + 'x' + vid.height + ' ' + vid.smoothing); vid.attachVideo(null);"},
        {19, "vid.attachVideo(ns);"},
        {20, "vid.clear();"},
        {21, "stop();"},
    };
    for (int f = 0; f <= 21; ++f) {
        if (auto script = scripts.find(f); script != scripts.end()) {
            ASSERT_TRUE(movie->GetFrameActions().CompileFromString(script->second)) << f;
        }
        movie->ShowFrame();
    }
    const std::string file = dir.File("video-netstream.swf");
    movie->MakeData();
    movie->SaveToFile(file);
    testsupport::KeepArtifact(file, "player-video-netstream.swf");
    std::string traced;
    TSWFPlayer player;
    player.SetTraceHandler([&](const std::string& Line) { traced += Line + "\n"; });
    ASSERT_TRUE(player.LoadFromFile(file)) << player.LoadError();
    const TPixel white{255, 255, 255};
    // The frame, and what the video shows once its script ran (white: nothing).
    const std::pair<int, TPixel> checks[] = {{2, kFrameColors[0]}, {8, kFrameColors[1]}, {16, kFrameColors[2]},
                                             {18, white},          {19, kFrameColors[2]}, {20, white}};
    for (const auto& [frame, color] : checks) {
        while (player.FrameNum() < frame) player.Tick();
        ASSERT_EQ(player.FrameNum(), frame);
        auto bitmap = RenderFrame(player, 2 * kVideoWidth, 2 * kVideoHeight, dir, "video-netstream-" + std::to_string(frame));
        EXPECT_EQ(PixelAt(*bitmap, 16, 8), color) << "frame " << frame;
        EXPECT_EQ(PixelAt(*bitmap, 40, 24), white) << "frame " << frame;
    }
    EXPECT_EQ(traced, "0 true\n32x16 false\n");
}

namespace {

const TPixel kAVCColors[] = {{255, 0, 0}, {0, 160, 0}, {0, 0, 255}, {230, 230, 0}, {0, 200, 200}, {200, 0, 200}};

// The NAL units of an Annex B stream (each after a 00 00 01 start code).
std::vector<TBytes> NalUnits(const uint8_t* Data, size_t Size) {
    std::vector<TBytes> units;
    size_t start = std::string::npos;
    for (size_t i = 0; i + 3 <= Size; ++i)
        if (Data[i] == 0 && Data[i + 1] == 0 && Data[i + 2] == 1) {
            if (start != std::string::npos) {
                size_t end = i;
                while (end > start && Data[end - 1] == 0) --end;
                units.emplace_back(Data + start, Data + end);
            }
            start = i + 3;
            i += 2;
        }
    if (start != std::string::npos && start < Size) units.emplace_back(Data + start, Data + Size);
    return units;
}

// An FLV file of the six colours above encoded with H.264 at 10 frames a second with B-frames,
// so that frames come in another order than they show: the sequence header (an AVC
// configuration record built from the encoder's parameter sets), then one tag per picture with
// 4-byte NAL unit lengths and its composition offset. Empty when there is no H.264 encoder.
std::string EncodeAVCFLV() {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!codec) return "";
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->width = kVideoWidth;
    context->height = kVideoHeight;
    context->time_base = AVRational{1, 10};
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    context->gop_size = 100;
    context->max_b_frames = 2;
    context->bit_rate = 400000;
    context->thread_count = 1;
    context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // B-frames always, and no key frame where the colour changes.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "x264-params", "b-adapt=0:scenecut=0", 0);
    const int opened = avcodec_open2(context, codec, &options);
    av_dict_free(&options);
    if (opened != 0) {
        avcodec_free_context(&context);
        return "";
    }
    const auto put = [](std::string& Out, uint32_t Value, int Bytes) {
        for (int i = Bytes - 1; i >= 0; --i) Out += char(Value >> (8 * i));
    };
    const auto tag = [&](std::string& Flv, uint32_t Time, const std::string& Body) {
        Flv += '\x09';
        put(Flv, uint32_t(Body.size()), 3);
        put(Flv, Time & 0xFFFFFF, 3);
        put(Flv, Time >> 24, 1);
        put(Flv, 0, 3);
        Flv += Body;
        put(Flv, uint32_t(11 + Body.size()), 4);
    };
    std::string flv("FLV\x01\x01\x00\x00\x00\x09\x00\x00\x00\x00", 13);
    // Configuration record: version 1, profile, compatibility, level, 4-byte lengths, one SPS,
    // one PPS, each with a 16-bit size.
    TBytes sps, pps;
    for (const TBytes& unit : NalUnits(context->extradata, size_t(context->extradata_size))) {
        if ((unit[0] & 0x1F) == 7) sps = unit;
        if ((unit[0] & 0x1F) == 8) pps = unit;
    }
    if (sps.size() >= 4 && !pps.empty()) {
        std::string config = {'\x17', '\x00', '\x00', '\x00', '\x00', '\x01', char(sps[1]), char(sps[2]), char(sps[3]),
                              '\xFF', '\xE1'};
        put(config, uint32_t(sps.size()), 2);
        config.append(sps.begin(), sps.end());
        config += '\x01';
        put(config, uint32_t(pps.size()), 2);
        config.append(pps.begin(), pps.end());
        tag(flv, 0, config);
    }
    AVFrame* frame = av_frame_alloc();
    frame->format = context->pix_fmt;
    frame->width = kVideoWidth;
    frame->height = kVideoHeight;
    av_frame_get_buffer(frame, 0);
    AVPacket* packet = av_packet_alloc();
    int64_t firstDts = INT64_MIN;
    const auto drain = [&] {
        while (avcodec_receive_packet(context, packet) == 0) {
            if (firstDts == INT64_MIN) firstDts = packet->dts;
            const uint32_t time = uint32_t((packet->dts - firstDts) * 100);
            const int32_t offset = int32_t((packet->pts - packet->dts) * 100);
            std::string body = {char((packet->flags & AV_PKT_FLAG_KEY) ? 0x17 : 0x27), '\x01'};
            put(body, uint32_t(offset) & 0xFFFFFF, 3);
            for (const TBytes& unit : NalUnits(packet->data, size_t(packet->size))) {
                put(body, uint32_t(unit.size()), 4);
                body.append(unit.begin(), unit.end());
            }
            tag(flv, time, body);
            av_packet_unref(packet);
        }
    };
    for (int i = 0; i < 6; ++i) {
        av_frame_make_writable(frame);
        FillFrame(frame, kAVCColors[i], false);
        frame->pts = i;
        avcodec_send_frame(context, frame);
        drain();
    }
    avcodec_send_frame(context, nullptr);
    drain();
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
    return flv;
}

}  // namespace

// H.264 frames decode in file order and show by their composition time: at each time the picture
// is the colour of the last frame due, forward, back and after a jump, and the size is the coded one.
TEST(SWFPlayerVideo, H264InFLVShowsFramesInPresentationOrder) {
    const std::string flv = EncodeAVCFLV();
    if (flv.empty()) GTEST_SKIP() << "libavcodec has no H.264 encoder";
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.File("h264.flv"), testsupport::Bytes(flv.begin(), flv.end()));
    testsupport::KeepArtifact(dir.File("h264.flv"), "player-video-h264.flv");
    loadseeds::Keep(loadseeds::FLV, "flv-h264", flv);
    const TBytes bytes(flv.begin(), flv.end());
    TFLVFile file;
    std::string error;
    ASSERT_TRUE(ReadFLV(bytes, file, error)) << error;
    // The first picture shows at the first frame's composition offset (the B-frame delay).
    int32_t delay = -1;
    for (const TFLVTag& tag : file.Tags)
        if (tag.Type == 9 && tag.DataSize > 5 && bytes[tag.DataOffset + 1] == 1) {
            const uint8_t* h = &bytes[tag.DataOffset];
            delay = int32_t(uint32_t(h[2]) << 24 | uint32_t(h[3]) << 16 | uint32_t(h[4]) << 8) >> 8;
            break;
        }
    ASSERT_GE(delay, 0);
    TFLVVideo video(bytes, file);
    int width = 0, height = 0;
    int32_t index = -1;
    EXPECT_EQ(video.PictureAt(delay - 1, width, height, index), nullptr);
    for (int ms : {0, 50, 100, 250, 320, 499, 550, 150, 0, 420, 10000}) {
        const int frame = std::min(ms / 100, 5);
        const std::vector<uint32_t>* pixels = video.PictureAt(delay + ms, width, height, index);
        ASSERT_NE(pixels, nullptr) << ms;
        ASSERT_EQ(width, kVideoWidth);
        ASSERT_EQ(height, kVideoHeight);
        const uint32_t p = (*pixels)[size_t(8 * kVideoWidth + 16)];
        const TPixel shown{int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF)};
        EXPECT_TRUE(Near(shown, kAVCColors[frame], 12)) << ms << " ms: " << shown << " for frame " << frame;
    }
}
