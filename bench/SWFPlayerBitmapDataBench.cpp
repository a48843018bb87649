// BitmapData.draw on a 160 × 120 movie: each frame (onEnterFrame) a hidden clip of 50 filled
// shapes, drawn with the drawing methods, is drawn turned a little further into a 160 × 120
// bitmap that a clip shows, and the frame is rendered. Drawing into the bitmap renders only the
// clip, into the bitmap's own pixels; the time per frame is reported.
//
// Usage: swf_player_bitmapdata_bench [frames]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "graphics/Graphics.h"
#include "movie/FlashObjects.h"
#include "movie/FlashObjectsActions.h"
#include "player/SWFPlayer.h"
#include "PlayerBenchMovie.h"

namespace {

const char* const kSetup =
    "var shapes = _root.createEmptyMovieClip(\"shapes\", 1); shapes._visible = false;\n"
    "for (var i = 0; i < 50; i++) {\n"
    "  shapes.beginFill(((i * 5) << 16) | ((255 - i * 5) << 8) | 128);\n"
    "  var x = (i % 10) * 16, y = Math.floor(i / 10) * 24;\n"
    "  shapes.moveTo(x, y); shapes.lineTo(x + 14, y); shapes.curveTo(x + 20, y + 10, x + 14, y + 20);\n"
    "  shapes.lineTo(x, y + 20); shapes.endFill();\n"
    "}\n"
    "var bitmap = new flash.display.BitmapData(160, 120, false, 0xFFFFFF);\n"
    "_root.createEmptyMovieClip(\"view\", 2).attachBitmap(bitmap, 1);\n"
    "var turn = 0;\n"
    "_root.onEnterFrame = function() {\n"
    "  turn += 0.05; var m = new flash.geom.Matrix(); m.translate(-80, -60); m.rotate(turn); m.translate(80, 60);\n"
    "  bitmap.fillRect(bitmap.rectangle, 0xFFFFFF); bitmap.draw(shapes, m);\n"
    "};\n"
    "stop();\n";
}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    TFlashMovie movie(0, 0, 160 * 20, 120 * 20, 24, false);
    movie.SetVersion(8);
    if (!movie.GetFrameActions().CompileFromString(kSetup)) return 1;
    movie.ShowFrame();
    TSWFPlayer player;
    if (!LoadBuiltMovie(movie, player, "swf_player_bitmapdata_bench")) return 1;
    TBitmap bitmap;
    const auto start = std::chrono::steady_clock::now();
    for (int frame = 0; frame < frames; ++frame) {
        player.Tick();
        player.Render(bitmap, 160, 120);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d frames in %.3f s: %.2f ms a frame\n", frames, seconds, seconds * 1000 / frames);
    return 0;
}
