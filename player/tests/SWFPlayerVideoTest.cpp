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
#include "player/media/SWFPlayerVideo.h"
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

namespace {

// A 16 x 16 picture (one macroblock) encoded by Sorenson H.263 at the quantiser, its luma LeftLuma
// in the left half and RightLuma in the right, neutral chroma; flat 8 x 8 blocks of multiples of
// 8 come out of the decoder as they went in. The header's deblocking flag is set as asked.
TBytes EncodeH263Halves(int LeftLuma, int RightLuma, int Quant, bool Deblocking) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_FLV1);
    if (!codec) return {};
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->width = 16;
    context->height = 16;
    context->time_base = AVRational{1, 12};
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    context->flags |= AV_CODEC_FLAG_QSCALE;
    context->global_quality = FF_QP2LAMBDA * Quant;
    TBytes data;
    if (avcodec_open2(context, codec, nullptr) == 0) {
        AVFrame* frame = av_frame_alloc();
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = frame->height = 16;
        av_frame_get_buffer(frame, 0);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                frame->data[0][y * frame->linesize[0] + x] = uint8_t(x < 8 ? LeftLuma : RightLuma);
                frame->data[1][y / 2 * frame->linesize[1] + x / 2] = frame->data[2][y / 2 * frame->linesize[2] + x / 2] = 128;
            }
        frame->quality = context->global_quality;
        AVPacket* packet = av_packet_alloc();
        if (avcodec_send_frame(context, frame) == 0 && avcodec_send_frame(context, nullptr) == 0 &&
            avcodec_receive_packet(context, packet) == 0)
            data.assign(packet->data, packet->data + packet->size);
        av_packet_free(&packet);
        av_frame_free(&frame);
    }
    avcodec_free_context(&context);
    // Start code (17 bits), version (5), temporal reference (8), size code 0 (3), width and
    // height (8 each), picture type (2), then the deblocking flag: bit 51.
    if (data.size() > 7) data[6] = uint8_t((data[6] & ~0x10) | (Deblocking ? 0x10 : 0));
    return data;
}

// Video stream 10 of Width x Height in CodecId, its deblocking flag Deblocking, holding the one
// frame Data (no data: a stream without frames of its own, to be attached to), placed at depth 1
// as Name (none: unnamed).
void PlaceVideoStream(TFlashMovie& Movie, int Width, int Height, uint8_t CodecId, const TBytes& Data = {},
                      const std::string& Name = "", uint8_t Deblocking = 0) {
    auto stream = std::make_unique<TSWFDefineVideoStream>();
    stream->CharacterID = 10;
    stream->CodecId = CodecId;
    stream->Width = uint16_t(Width);
    stream->Height = uint16_t(Height);
    stream->NumFrames = Data.empty() ? 0 : 1;
    stream->VideoFlagsDeblocking = Deblocking;
    Movie.InsertObject(std::move(stream));
    if (!Data.empty()) {
        auto frame = std::make_unique<TSWFVideoFrame>();
        frame->StreamId = 10;
        frame->Data = Data;
        Movie.InsertObject(std::move(frame));
    }
    auto place = std::make_unique<TSWFPlaceObject2>();
    place->Depth = 1;
    place->SetCharacterID(10);
    if (!Name.empty()) place->SetName(Name);
    Movie.InsertObject(std::move(place));
}

// A movie of a stage Width x Height with one video stream of that size, its frame Data, placed
// at depth 1 on the first frame.
std::unique_ptr<TFlashMovie> OneFrameVideoMovie(int Width, int Height, uint8_t CodecId, const TBytes& Data,
                                                uint8_t Deblocking = 0) {
    auto movie = NewMovie(Width, Height, 12, 7);
    PlaceVideoStream(*movie, Width, Height, CodecId, Data, "", Deblocking);
    movie->ShowFrame();
    return movie;
}

// BT.601 studio-range luma as the grey it shows.
int GreyOf(int Luma) { return int(std::lround((Luma - 16) * 255.0 / 219.0)); }

}  // namespace

// The deblocking filter on single edges, with the pixels worked out by hand from the H.263
// filter's definition: B and C move by d1 = d - 2 (d - strength) once d passes the strength, A and
// D by (A - D) / 4 held to d1 / 2, rounding down (so a step down is not a step up mirrored); and
// a corner, where the rows between blocks are filtered before the columns.
TEST(SWFPlayerVideo, DeblockingFilterFollowsTheQuantisersStrength) {
    struct Row {
        int Quant;
        uint8_t In[4], Out[4];
    };
    const Row rows[] = {
        {31, {64, 64, 88, 88}, {68, 73, 79, 84}},   // strength 12: d = 9 moves fully
        {15, {64, 64, 88, 88}, {66, 69, 83, 86}},   // strength 7: d1 = 9 - 4
        {15, {88, 88, 64, 64}, {85, 83, 69, 67}},   // d1 = -5, so A and D move by 3
        {11, {64, 64, 88, 88}, {64, 65, 87, 88}},   // strength 5: d1 = 1, A and D stay
        {2, {64, 64, 72, 72}, {64, 64, 72, 72}},    // strength 1: a step of 8 is an edge
        {31, {37, 30, 20, 10}, {36, 28, 22, 11}},   // d = -13 / 8 rounds down to -2
    };
    for (const Row& row : rows) {
        uint8_t plane[16] = {};
        std::copy(row.In, row.In + 4, plane + 6);
        const uint8_t quant = uint8_t(row.Quant);
        DeblockH263Plane(plane, 16, 16, 1, 16, &quant, 1);
        EXPECT_EQ(std::vector<uint8_t>(plane + 6, plane + 10), std::vector<uint8_t>(row.Out, row.Out + 4))
            << "quantiser " << row.Quant << " from " << int(row.In[0]) << " " << int(row.In[3]);
    }
    // The top left block 64, the other three 96, at quantiser 31: rows 6 to 9, columns 5 to 10.
    uint8_t plane[16 * 16];
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) plane[y * 16 + x] = x < 8 && y < 8 ? 64 : 96;
    const uint8_t quant = 31;
    DeblockH263Plane(plane, 16, 16, 16, 16, &quant, 1);
    const uint8_t corner[4][6] = {
        {70, 74, 79, 87, 92, 96}, {76, 79, 83, 89, 93, 96}, {84, 86, 88, 92, 94, 96}, {90, 91, 92, 94, 95, 96}};
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(std::vector<uint8_t>(plane + (y + 6) * 16 + 5, plane + (y + 6) * 16 + 11),
                  std::vector<uint8_t>(corner[y], corner[y] + 6)) << "row " << y + 6;
}

// BT.601 studio range to full range, worked out from the standard's coefficients and rounded;
// with alpha, the colour is held to the alpha as coded. Each pixel takes its 2 x 2 block's chroma.
TEST(SWFPlayerVideo, YUVConvertsToPremultipliedARGB) {
    struct Row {
        uint8_t Y, U, V;
        int A;   // -1: no alpha plane
        uint32_t ARGB;
    };
    const Row rows[] = {
        {235, 128, 128, -1, 0xFFFFFFFF}, {16, 128, 128, -1, 0xFF000000}, {126, 128, 128, -1, 0xFF808080},
        {120, 110, 150, -1, 0xFF9C6E55},   // 156.2 110.3 84.8
        {90, 150, 110, -1, 0xFF395C83},    // 57.4 92.2 130.5
        {81, 90, 240, -1, 0xFFFE0000},     // 254.4 -0.5 -1.0
        {200, 60, 60, -1, 0xFF6AFF4D},     // 105.7 296.2 77.1
        {235, 128, 128, 64, 0x40404040},   {126, 128, 128, 128, 0x80808080},
        {200, 140, 100, 180, 0xB4AAB4B4},  // 169.6 232.3 238.5
        {60, 110, 150, 40, 0x2828280F},    // 86.3 40.4 14.9
        {30, 128, 128, 0, 0x00000000},
    };
    for (const Row& row : rows) {
        const uint8_t alpha = uint8_t(row.A);
        TVideoPlanes planes;
        planes.Width = planes.Height = 1;
        planes.Data[0] = &row.Y;
        planes.Data[1] = &row.U;
        planes.Data[2] = &row.V;
        planes.Data[3] = row.A < 0 ? nullptr : &alpha;
        planes.Stride[0] = planes.Stride[1] = planes.Stride[2] = planes.Stride[3] = 1;
        std::vector<uint32_t> pixels;
        YUVToPremultipliedARGB(planes, pixels);
        ASSERT_EQ(pixels.size(), 1u);
        EXPECT_EQ(pixels[0], row.ARGB) << int(row.Y) << " " << int(row.U) << " " << int(row.V) << " " << row.A;
    }
    // A 3 x 3 picture with chroma 2 x 2: the middle column and row take the left and top chroma.
    const uint8_t luma[9] = {120, 120, 90, 120, 120, 90, 90, 90, 120};
    const uint8_t u[4] = {110, 150, 150, 110}, v[4] = {150, 110, 110, 150};
    TVideoPlanes planes;
    planes.Width = planes.Height = 3;
    planes.Data[0] = luma;
    planes.Data[1] = u;
    planes.Data[2] = v;
    planes.Stride[0] = 3;
    planes.Stride[1] = planes.Stride[2] = 2;
    std::vector<uint32_t> pixels;
    YUVToPremultipliedARGB(planes, pixels);
    const uint32_t a = 0xFF9C6E55, b = 0xFF395C83;   // (120, 110, 150) and (90, 150, 110)
    EXPECT_EQ(pixels, (std::vector<uint32_t>{a, a, b, a, a, b, b, b, a}));
}

// Sorenson H.263 frames are deblocked as the stream's setting says: as each frame's header says
// (0), never (1), or always (2 and up); the filter's strength is the frame's quantiser's.
TEST(SWFPlayerVideo, H263FramesAreDeblockedAsTheStreamAndFrameSay) {
    struct Case {
        uint8_t StreamFlags;
        bool FrameFlag;
        int Quant;
        bool Filtered;
    };
    const int plain[4] = {64, 64, 88, 88};
    const int filtered[2][4] = {{66, 69, 83, 86}, {68, 73, 79, 84}};   // quantisers 15 and 31
    for (const Case& c : {Case{0, true, 31, true}, Case{0, true, 15, true}, Case{0, false, 31, false},
                          Case{1, true, 31, false}, Case{2, false, 31, true}}) {
        const std::string name = "video-deblock-" + std::to_string(c.StreamFlags) + std::to_string(c.FrameFlag) +
                                 "-" + std::to_string(c.Quant);
        SCOPED_TRACE(name);
        const TBytes data = EncodeH263Halves(64, 88, c.Quant, c.FrameFlag);
        ASSERT_FALSE(data.empty());
        testsupport::TempDir dir;
        auto movie = OneFrameVideoMovie(16, 16, 2, data, c.StreamFlags);
        auto player = SaveAndLoad(*movie, dir, name);
        auto bitmap = RenderFrame(*player, 16, 16, dir, name);
        const int* expected = c.Filtered ? filtered[c.Quant == 31] : plain;
        for (int x = 6; x < 10; ++x) {
            const int grey = GreyOf(expected[x - 6]);
            EXPECT_EQ(PixelAt(*bitmap, x, 4), (TPixel{grey, grey, grey})) << "x " << x;
        }
        EXPECT_EQ(PixelAt(*bitmap, 2, 12), (TPixel{GreyOf(64), GreyOf(64), GreyOf(64)}));
    }
}

// Video.prototype has its methods only until a script reaches the first placed video; then it
// has the properties of videos too (width, height, smoothing, deblocking), none of them the
// video's own, and the video has the display properties of a clip, _target among them, which are
// neither its own nor its prototype's. A video made by new has none of them. The same at each
// version that has Video.
TEST(SWFPlayerVideo, VideoPrototypeGetsItsPropertiesWithTheFirstVideo) {
    for (uint8_t version = 6; version <= 10; ++version) {
        testsupport::TempDir dir;
        auto movie = NewMovie(40, 40, 12, version);
        PlaceVideoStream(*movie, 16, 16, 3, {}, "vid");
        ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
            "var p = Video.prototype;\n"
            "function own(o) { return [o.hasOwnProperty('attachVideo'), o.hasOwnProperty('clear'),\n"
            "  o.hasOwnProperty('smoothing'), o.hasOwnProperty('deblocking'), o.hasOwnProperty('width'),\n"
            "  o.hasOwnProperty('_x'), o.hasOwnProperty('_alpha')].join(); }\n"
            "trace(own(p)); var v = new Video(); trace(own(v) + ' ' + typeof v._x + ' ' + typeof v._target);\n"
            "trace(typeof vid + ' ' + vid._target + ' ' + own(p) + ' ' + own(vid));"));
        movie->ShowFrame();
        std::string traced;
        auto player = SaveAndLoadTracing(*movie, dir, "video-prototype-" + std::to_string(version), traced);
        EXPECT_EQ(traced, "true,true,false,false,false,false,false\nfalse,false,false,false,false,false,false undefined undefined\n"
                          "object /vid true,true,true,true,true,false,false false,false,false,false,false,false,false\n")
            << int(version);
    }
}

// A placed video's display properties read and set as a clip's do, and what it draws follows them.
TEST(SWFPlayerVideo, AVideoHasTheDisplayPropertiesOfAClip) {
    const std::vector<TBytes> packets = EncodeFrames(AV_CODEC_ID_FLASHSV);
    ASSERT_EQ(packets.size(), 3u);
    testsupport::TempDir dir;
    auto movie = NewMovie(2 * kVideoWidth, 2 * kVideoHeight, 12, 8);
    PlaceVideoStream(*movie, kVideoWidth, kVideoHeight, 3, packets[0], "vid");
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
        auto movie = OneFrameVideoMovie(width * 20, height * 20, 3, data);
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
    PlaceVideoStream(*movie, kVideoWidth, kVideoHeight, 0, {}, "vid");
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
    std::string traced;
    auto player = SaveAndLoadTracing(*movie, dir, "video-netstream", traced);
    const TPixel white{255, 255, 255};
    // The frame, and what the video shows once its script ran (white: nothing).
    const std::pair<int, TPixel> checks[] = {{2, kFrameColors[0]}, {8, kFrameColors[1]}, {16, kFrameColors[2]},
                                             {18, white},          {19, kFrameColors[2]}, {20, white}};
    for (const auto& [frame, color] : checks) {
        while (player->FrameNum() < frame) player->Tick();
        ASSERT_EQ(player->FrameNum(), frame);
        auto bitmap = RenderFrame(*player, 2 * kVideoWidth, 2 * kVideoHeight, dir, "video-netstream-" + std::to_string(frame));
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
