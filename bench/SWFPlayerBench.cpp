// Rendering movies with the SWF player at 640 x 480 (the mask movie at its own 550 x 400): movies
// made with the movie builder, each played frame by frame and painted, and the frames per second
// set beside the movie's own frame rate (the "x real time" column, from the mean frame time).
//   shapes: 1,000 gradient-filled shapes with 2-pixel strokes, moving a little each frame
//   clips:  40 clip layers, each masking a stack of shapes, the masks moving each frame
//   plain:  a gradient background, a moving shape and sprite and two lines of static text, as
//           most movies hold
//   rotate200, rotate1000: 200 and 1,000 circles with an off-centre radial gradient, each turning
//           and growing a little every frame, so that no matrix repeats within the frames played
//   rotlinear: the same for 200 rectangles of ten linear gradients, each drawn anew every frame
//           from its gradient's colours
//   still:  one frame of 200 gradient circles blended by multiply and screen over a gradient
//           background, played on: nothing changes, so each frame after the first shows the
//           picture drawn for it
//   filters: 24 ellipses, each with a blur, glow, drop shadow or bevel of 6 to 16 pixels in one to
//           three passes, moving each frame so that every filter is worked out anew
//   mesh:   a shape of 2,400 triangles over the whole stage, each edge once with the triangles
//           on either side as its two fills, in 210 colours, one for each block of 3 x 2 cells
//           of two triangles; a new shape each frame with its points moved a little, so that
//           every frame sorts the edges of each colour into outlines anew
//   mask:   a 550 x 400 movie at 60 fps whose whole stage is masked by a bitmap as large as the
//           stage (a clip layer of a bitmap-filled shape) over a gradient background and a ball
//           that moves every frame; drawn at 550 x 400
//
// The first render in the process is timed apart, before the movies (see main). The bitmap each
// movie renders into is made at its size before the first frame: it is the caller's, made once
// for as long as a player shows frames of one size, and its first touch is not the frame's cost.
// The "faults" column counts the first frame's minor page faults: pages of memory written for the
// first time, which on a virtual machine cost some 10 to 20 microseconds each. "warm first" is
// the median first frame of fresh players of the same movie made after it, whose pictures land
// in memory already touched: the first frame's own work without the first touch.
//
// The "checksum" column is a hash of every frame's pixels: a change meant only to make rendering
// faster must leave it as it was.
//
// Usage: swf_player_bench [frames [movie]]
#include <algorithm>
#include <array>
#include <ctime>
#include <sys/resource.h>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "movie/FlashObjects.h"
#include "movie/FlashObjectsPlace.h"
#include "movie/FlashObjectsShapes.h"
#include "movie/FlashObjectsSprites.h"
#include "movie/FlashObjectsTexts.h"
#include "movie/FlashObjectsFonts.h"
#include "movie/FlashObjectsImages.h"
#include "player/SWFPlayer.h"
#include "swf/SWFObjectsFilters.h"

namespace {

double CpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + now.tv_nsec * 1e-9;
}

long MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

constexpr int kWidth = 640, kHeight = 480;

// FNV-1a over the rows of a 24-bit bitmap, continuing from Hash.
uint64_t FrameHash(TBitmap& Bitmap, uint64_t Hash) {
    for (int y = 0; y < Bitmap.Height(); ++y) {
        const uint8_t* row = Bitmap.ScanLine(y);
        for (int x = 0; x < Bitmap.Width() * 3; ++x) Hash = (Hash ^ row[x]) * 0x100000001B3ull;
    }
    return Hash;
}
constexpr int kMovieFrames = 12;
constexpr float kFrameRate = 24;

std::unique_ptr<TFlashMovie> NewMovie(int Width = kWidth, int Height = kHeight, float FrameRate = kFrameRate) {
    auto movie = std::make_unique<TFlashMovie>(0, 0, Width * 20, Height * 20, FrameRate, false);
    movie->SetVersion(8);
    movie->SetSystemCoord(true);
    movie->GetBackgroundColor().SetRGB(MakeSWFRGB(255, 255, 255));
    return movie;
}

TSWFRGBARec Color(int I, uint8_t Alpha = 255) {
    return MakeSWFRGBA(uint8_t(I * 37 % 256), uint8_t(I * 91 % 256), uint8_t(I * 53 % 256), Alpha);
}

// Shape placed at Depth on the first frame, moved there on the later ones.
TFlashPlaceObject* PlaceOrMove(TFlashMovie& Movie, int Frame, TFlashShape* Shape, uint16_t Depth) {
    if (Frame == 0) return Movie.PlaceObject(Shape, Depth);
    TFlashPlaceObject* place = Movie.PlaceObject(Depth);
    place->SetMove(true);
    return place;
}

std::unique_ptr<TFlashMovie> ShapesMovie() {
    auto movie = NewMovie();
    std::vector<TFlashShape*> shapes;
    for (int i = 0; i < 50; ++i) {
        TFlashShape* shape = movie->AddRectangle(0, 0, 30 + i % 7 * 5, 20 + i % 5 * 6);
        shape->SetLinearGradient({Color(i), Color(i + 7), Color(i + 13)}, float(i * 17 % 180));
        shape->SetLineStyle(2, Color(i + 3));
        shapes.push_back(shape);
    }
    for (int frame = 0; frame < kMovieFrames; ++frame) {
        for (int i = 0; i < 1000; ++i) {
            TFlashPlaceObject* place = PlaceOrMove(*movie, frame, shapes[size_t(i % 50)], uint16_t(i + 1));
            place->SetTranslate(i * 13 % (kWidth - 40) + frame, i * 29 % (kHeight - 40) + (i % 3) * frame);
        }
        movie->ShowFrame();
    }
    return movie;
}

std::unique_ptr<TFlashMovie> ClipsMovie() {
    auto movie = NewMovie();
    TFlashShape* mask = movie->AddRectangle(0, 0, 60, 60);
    mask->SetSolidColor(MakeSWFRGB(0, 0, 0));
    std::vector<TFlashShape*> shapes;
    for (int i = 0; i < 5; ++i) {
        TFlashShape* shape = movie->AddRectangle(0, 0, 80, 40);
        shape->SetSolidFill(Color(i, 200));
        shapes.push_back(shape);
    }
    for (int frame = 0; frame < kMovieFrames; ++frame) {
        for (int layer = 0; layer < 40; ++layer) {
            const uint16_t depth = uint16_t(layer * 10 + 1);
            TFlashPlaceObject* place = frame == 0 ? movie->PlaceObject(mask, depth) : movie->PlaceObject(depth);
            if (frame == 0) place->SetClipDepth(uint16_t(depth + 5));
            else place->SetMove(true);
            place->SetTranslate(layer % 8 * 78 + frame, layer / 8 * 90 + frame);
            if (frame > 0) continue;
            for (int k = 0; k < 5; ++k) {
                TFlashPlaceObject* inner = movie->PlaceObject(shapes[size_t(k)], uint16_t(depth + 1 + k));
                inner->SetTranslate(layer % 8 * 78 - 10 + k * 4, layer / 8 * 90 + k * 12);
            }
        }
        movie->ShowFrame();
    }
    return movie;
}

std::unique_ptr<TFlashMovie> PlainMovie() {
    auto movie = NewMovie();
    TFlashShape* background = movie->AddRectangle(0, 0, kWidth, kHeight);
    background->SetLinearGradient({Color(1), Color(2)}, 90);
    TFlashShape* ball = movie->AddEllipse(0, 0, 80, 80);
    ball->SetSolidColor(MakeSWFRGB(200, 30, 30));
    TFlashSprite* sprite = movie->AddSprite();
    TFlashShape* square = movie->AddRectangle(0, 0, 50, 50);
    square->SetSolidColor(MakeSWFRGB(30, 30, 200));
    sprite->PlaceObject(square, 1);
    sprite->ShowFrame();
    movie->PlaceObject(background, 1);
    // Two lines of static text in an embedded font.
    LOGFONTA logFont;
    logFont.lfHeight = -24;
    logFont.lfWeight = FW_NORMAL;
    SetFaceName(logFont, "DejaVu Sans");
    TFlashFont* font = movie->AddFont(logFont, true);
    movie->PlaceObject(movie->AddText(u"Rendering benchmark: plain movie", 0xFF202020, font, TPoint{20, 400}, 0), 4);
    movie->PlaceObject(movie->AddText(u"The quick brown fox jumps over the lazy dog", 0xFF202020, font, TPoint{20, 440}, 0), 5);
    for (int frame = 0; frame < kMovieFrames; ++frame) {
        TFlashPlaceObject* place = frame == 0 ? movie->PlaceObject(ball, 2) : movie->PlaceObject(2);
        if (frame > 0) place->SetMove(true);
        place->SetTranslate(20 + frame * 30, 200);
        TFlashPlaceObject* spritePlace = frame == 0 ? movie->PlaceObject(sprite, 3) : movie->PlaceObject(3);
        if (frame > 0) spritePlace->SetMove(true);
        spritePlace->SetTranslate(300, 40 + frame * 20);
        movie->ShowFrame();
    }
    return movie;
}

// Circles that turn a few degrees and change their scale every frame, over kRotatingFrames
// frames (more than a run plays, so that the loop never brings a matrix back).
constexpr int kRotatingFrames = 200;

// With Linear, rectangles of a linear gradient in place of the circles.
std::unique_ptr<TFlashMovie> RotatingMovie(int Count, bool Linear = false) {
    auto movie = NewMovie();
    std::vector<TFlashShape*> circles;
    for (int i = 0; i < 10; ++i) {
        TFlashShape* circle = Linear ? movie->AddRectangle(0, 0, 50, 30) : movie->AddEllipse(0, 0, 40, 40);
        if (Linear) circle->SetLinearGradient({Color(i), Color(i + 5), Color(i + 11)}, float(i * 17));
        else circle->SetRadialGradient({Color(i), Color(i + 5), Color(i + 11)}, 30, 35);
        circles.push_back(circle);
    }
    for (int frame = 0; frame < kRotatingFrames; ++frame) {
        for (int i = 0; i < Count; ++i) {
            const uint16_t depth = uint16_t(i + 1);
            TFlashPlaceObject* place =
                frame == 0 ? movie->PlaceObject(circles[size_t(i % 10)], depth) : movie->PlaceObject(depth);
            if (frame > 0) place->SetMove(true);
            const float scale = 1.0f + 0.25f * float(((i + frame) % 20)) / 20.0f;
            place->SetScale(scale, scale);   // before the turn, which turns the scaled terms
            place->SetRotate(float(i * 7.3 + frame * 3.7));
            place->SetTranslate(20 + i * 37 % (kWidth - 40), 20 + i * 53 % (kHeight - 40));
        }
        movie->ShowFrame();
    }
    return movie;
}

std::unique_ptr<TFlashMovie> StillMovie() {
    auto movie = NewMovie();
    TFlashShape* background = movie->AddRectangle(0, 0, kWidth, kHeight);
    background->SetLinearGradient({Color(1), Color(2), Color(3)}, 30);
    movie->PlaceObject(background, 1);
    std::vector<TFlashShape*> circles;
    for (int i = 0; i < 10; ++i) {
        TFlashShape* circle = movie->AddEllipse(0, 0, 60, 60);
        circle->SetRadialGradient({Color(i), Color(i + 5, 160), Color(i + 11, 90)}, 30, 35);
        circles.push_back(circle);
    }
    for (int i = 0; i < 200; ++i) {
        TFlashPlaceObject* place = movie->PlaceObject(circles[size_t(i % 10)], uint16_t(i + 2));
        place->SetBlendMode(uint8_t(i % 2 ? 3 : 4));   // multiply, screen
        place->SetTranslate(i * 37 % (kWidth - 60), i * 53 % (kHeight - 60));
    }
    movie->ShowFrame();
    return movie;
}

constexpr int kMaskWidth = 550, kMaskHeight = 400;

// A 24-bit BMP file of Width x Height pixels of a colour pattern, in memory.
void WritePatternBMP(TMemoryStream& Out, int Width, int Height) {
    const uint32_t rowBytes = uint32_t(Width * 3 + 3) & ~3u, pixelBytes = rowBytes * uint32_t(Height);
    std::vector<uint8_t> file(54 + pixelBytes, 0);
    const auto put32 = [&](size_t At, uint32_t Value) {
        for (int i = 0; i < 4; ++i) file[At + size_t(i)] = uint8_t(Value >> (8 * i));
    };
    // BITMAPFILEHEADER: "BM", size, reserved, pixel offset; BITMAPINFOHEADER: size, width,
    // height (bottom-up), planes, bits, compression and the rest zero.
    file[0] = 'B', file[1] = 'M';
    put32(2, uint32_t(file.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(Width));
    put32(22, uint32_t(Height));
    file[26] = 1, file[28] = 24;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            uint8_t* pixel = &file[54 + size_t(y) * rowBytes + size_t(x) * 3];
            pixel[0] = uint8_t(x * 255 / Width), pixel[1] = uint8_t(y * 255 / Height), pixel[2] = uint8_t((x ^ y) & 0xFF);
        }
    Out.Write(file.data(), int32_t(file.size()));
    Out.SetPosition(0);
}

std::unique_ptr<TFlashMovie> MaskMovie() {
    auto movie = NewMovie(kMaskWidth, kMaskHeight, 60);
    TFlashShape* background = movie->AddRectangle(0, 0, kMaskWidth, kMaskHeight);
    background->SetLinearGradient({Color(1), Color(2), Color(3)}, 30);
    TFlashShape* ball = movie->AddEllipse(0, 0, 80, 80);
    ball->SetSolidColor(MakeSWFRGB(200, 30, 30));
    TMemoryStream bmp;
    WritePatternBMP(bmp, kMaskWidth, kMaskHeight);
    TFlashImage* image = movie->AddImage();
    image->LoadFromBMPStream(bmp);
    TFlashShape* mask = movie->AddImageShape(*image);
    for (int frame = 0; frame < kMovieFrames; ++frame) {
        if (frame == 0) {
            movie->PlaceObject(mask, 1)->SetClipDepth(3);
            movie->PlaceObject(background, 2);
        }
        TFlashPlaceObject* place = frame == 0 ? movie->PlaceObject(ball, 3) : movie->PlaceObject(3);
        if (frame > 0) place->SetMove(true);
        place->SetTranslate(20 + frame * 30, 150 + frame * 5);
        movie->ShowFrame();
    }
    return movie;
}

std::unique_ptr<TFlashMovie> FiltersMovie() {
    auto movie = NewMovie();
    std::vector<TFlashShape*> shapes;
    for (int i = 0; i < 4; ++i) {
        TFlashShape* shape = movie->AddEllipse(0, 0, 60 + i * 10, 40 + i * 8);
        shape->SetSolidFill(Color(i + 1));
        shapes.push_back(shape);
    }
    for (int frame = 0; frame < kMovieFrames; ++frame) {
        for (int i = 0; i < 24; ++i) {
            TFlashPlaceObject* place = PlaceOrMove(*movie, frame, shapes[size_t(i % 4)], uint16_t(i + 1));
            place->SetTranslate(i % 6 * 100 + 10 + frame * 3, i / 6 * 110 + 20 + frame * 2);
            if (frame > 0) continue;
            // Each kind is a blur with more: its size and passes set alike.
            const uint8_t kinds[] = {filterBlur, filterGlow, filterDropShadow, filterBevel};
            TSWFFilter* filter = place->PlaceRecord().GetFilterList().AddFilter(kinds[i % 4]);
            auto& blur = static_cast<TSWFBlurFilter&>(*filter);
            blur.BlurX = blur.BlurY = float(6 + i % 6 * 2);
            blur.Passes = uint8_t(1 + i % 3);
            if (auto* glow = dynamic_cast<TSWFGlowFilter*>(filter)) {
                glow->Strength = 2;
                glow->GlowColor.SetRGBA(Color(i + 5));
            } else if (auto* shadow = dynamic_cast<TSWFDropShadowFilter*>(filter)) {
                shadow->Strength = 1;
                shadow->Distance = 6;
                shadow->Angle = 0.8f;
                shadow->DropShadowColor.SetRGBA(MakeSWFRGBA(0, 0, 0, 160));
            } else if (auto* bevel = dynamic_cast<TSWFBevelFilter*>(filter)) {
                bevel->Strength = 1;
                bevel->Distance = 4;
                bevel->Angle = 0.8f;
                bevel->InnerShadow = true;
                bevel->ShadowColor.SetRGBA(MakeSWFRGBA(255, 255, 255, 255));
                bevel->HighlightColor.SetRGBA(MakeSWFRGBA(0, 0, 0, 255));
            }
        }
        movie->ShowFrame();
    }
    return movie;
}

std::unique_ptr<TFlashMovie> MeshMovie() {
    constexpr int kColumns = 40, kRows = 30, kCell = 16, kBlockColumns = (kColumns + 2) / 3;
    constexpr int kColors = kBlockColumns * kRows / 2;
    auto movie = NewMovie();
    for (int frame = 0; frame < 48; ++frame) {
        TFlashShape* shape = movie->AddShape();
        for (int c = 0; c < kColors; ++c) shape->SetSolidFill(Color(c));
        // Inner points move up to 4 pixels either way from their place on the grid.
        const auto point = [&](int I, int J) {
            const bool inner = I > 0 && I < kColumns && J > 0 && J < kRows;
            const int dx = inner ? (I * 7 + J * 13 + frame * 5) % 9 - 4 : 0;
            const int dy = inner ? (I * 11 + J * 5 + frame * 3) % 9 - 4 : 0;
            return std::array<int, 2>{I * kCell + dx, J * kCell + dy};
        };
        // The colour of both triangles of cell (i, j): its block's; 0 outside the grid.
        const auto fillOf = [&](int I, int J) {
            if (I < 0 || J < 0 || I >= kColumns || J >= kRows) return 0;
            return 1 + J / 2 * kBlockColumns + I / 3;
        };
        // The edge from P to Q with the triangles whose third points are A and B on its sides:
        // the one on the right of the way from P to Q is its fill 1.
        TFlashEdges& edges = shape->GetEdges();
        const auto edge = [&](std::array<int, 2> P, std::array<int, 2> Q, std::array<int, 2> A, int FillA, int FillB) {
            const long cross = long(Q[0] - P[0]) * (A[1] - P[1]) - long(Q[1] - P[1]) * (A[0] - P[0]);
            TSWFStyleChangeRecord* move = edges.MoveTo(P[0], P[1]);
            move->SetFillStyle1(uint16_t(cross > 0 ? FillA : FillB));
            move->SetFillStyle0(uint16_t(cross > 0 ? FillB : FillA));
            edges.LineTo(Q[0], Q[1]);
        };
        for (int j = 0; j <= kRows; ++j)
            for (int i = 0; i <= kColumns; ++i) {
                if (i < kColumns)   // the top of cell (i, j), the bottom of cell (i, j - 1)
                    edge(point(i, j), point(i + 1, j), point(i, j + 1), fillOf(i, j), fillOf(i, j - 1));
                if (j < kRows)   // the left of cell (i, j), the right of cell (i - 1, j)
                    edge(point(i, j), point(i, j + 1), point(i + 1, j), fillOf(i, j), fillOf(i - 1, j));
                if (i < kColumns && j < kRows)   // the diagonal of cell (i, j)
                    edge(point(i + 1, j), point(i, j + 1), point(i, j), fillOf(i, j), fillOf(i, j));
            }
        edges.EndShape();
        shape->CalcBounds();
        if (frame > 0) movie->RemoveObject(1, nullptr);
        movie->PlaceObject(shape, 1);
        movie->ShowFrame();
    }
    return movie;
}

std::unique_ptr<TFlashMovie> Rotating200() { return RotatingMovie(200); }
std::unique_ptr<TFlashMovie> Rotating1000() { return RotatingMovie(1000); }
std::unique_ptr<TFlashMovie> RotatingLinear() { return RotatingMovie(200, true); }

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 48;
    struct Case {
        const char* Name;
        std::unique_ptr<TFlashMovie> (*Make)();
        int Width = kWidth, Height = kHeight;   // of the frames drawn
    };
    const Case cases[] = {{"shapes", ShapesMovie}, {"clips", ClipsMovie}, {"plain", PlainMovie},
                          {"rotate200", Rotating200}, {"rotate1000", Rotating1000}, {"rotlinear", RotatingLinear},
                          {"still", StillMovie}, {"filters", FiltersMovie}, {"mesh", MeshMovie}, {"mask", MaskMovie, kMaskWidth, kMaskHeight}};
    std::printf("Times are the thread's CPU time, so that other work on the machine does not count.\n");
    {
        // The first render in a process pays once for what every later player shares (drawing
        // library set-up, code and heap pages touched for the first time, and the frame surface a
        // player leaves for the next of its size); it is timed apart so that each movie's "first"
        // column holds only its own first frame with empty caches.
        auto movie = NewMovie();
        movie->PlaceObject(movie->AddRectangle(0, 0, 10, 10), 1);
        movie->ShowFrame();
        movie->MakeData();
        TMemoryStream data;
        movie->SaveToStream(data);
        data.SetPosition(0);
        TSWFPlayer player;
        player.LoadFromStream(data);
        TBitmap bitmap;
        const double started = CpuSeconds();
        player.Render(bitmap, kWidth, kHeight);
        std::printf("first render in the process (a 1-shape movie): %.2f ms\n", (CpuSeconds() - started) * 1000);
    }
    std::printf("%-10s %6s %9s %7s %10s %9s %9s %9s %9s %12s %17s\n", "movie", "frames", "first ms", "faults",
                "warm first", "median ms", "p95 ms", "max ms", "fps", "x real time", "checksum");
    for (const Case& c : cases) {
        if (argc > 2 && std::string(argv[2]) != c.Name) continue;
        auto movie = c.Make();
        movie->MakeData();
        TMemoryStream data;
        movie->SaveToStream(data);
        data.SetPosition(0);
        TSWFPlayer player;
        if (!player.LoadFromStream(data)) {
            std::printf("%s: %s\n", c.Name, player.LoadError().c_str());
            return 1;
        }
        player.SetScaleMode(TSWFScaleMode::ExactFit);
        player.Play();
        TBitmap bitmap;
        bitmap.SetPixelFormat(TPixelFormat::pf24bit);
        bitmap.SetSize(c.Width, c.Height);
        const long faults = MinorFaults();
        double started = CpuSeconds();
        player.Render(bitmap, c.Width, c.Height);   // the first frame: bitmaps decoded, caches empty
        const double first = CpuSeconds() - started;
        const long firstFaults = MinorFaults() - faults;
        std::vector<double> warmFirsts;
        for (int i = 0; i < 15; ++i) {
            TSWFPlayer fresh;
            data.SetPosition(0);
            fresh.LoadFromStream(data);
            fresh.SetScaleMode(TSWFScaleMode::ExactFit);
            TBitmap freshBitmap;
            freshBitmap.SetPixelFormat(TPixelFormat::pf24bit);
            freshBitmap.SetSize(c.Width, c.Height);
            started = CpuSeconds();
            fresh.Render(freshBitmap, c.Width, c.Height);
            warmFirsts.push_back(CpuSeconds() - started);
        }
        std::sort(warmFirsts.begin(), warmFirsts.end());
        uint64_t checksum = FrameHash(bitmap, 0xCBF29CE484222325ull);
        std::vector<double> times;
        for (int i = 0; i < frames; ++i) {
            started = CpuSeconds();
            player.Tick();
            player.Render(bitmap, c.Width, c.Height);
            times.push_back(CpuSeconds() - started);
            checksum = FrameHash(bitmap, checksum);
        }
        double total = 0;
        for (double t : times) total += t;
        std::sort(times.begin(), times.end());
        const double median = times[times.size() / 2], p95 = times[std::min(times.size() - 1, times.size() * 95 / 100)];
        const double fps = frames / total;
        std::printf("%-10s %6d %9.2f %7ld %10.2f %9.2f %9.2f %9.2f %9.1f %12.1f  %016llx\n", c.Name, frames,
                    first * 1000, firstFaults, warmFirsts[warmFirsts.size() / 2] * 1000, median * 1000, p95 * 1000,
                    times.back() * 1000, fps, fps / player.FrameRate(), static_cast<unsigned long long>(checksum));
    }
    return 0;
}
