// How the player's fuzz target drives a movie, shared with the player tests that replay the inputs
// it found: the bytes are loaded as a movie and, when it loads, driven the way the SWF-to-GIF
// capture drives it (frame by frame with GotoFrame, then playing with its scripts running) and
// painted after each step, with a few mouse moves, clicks and keys passed in as a host would.
// Frames are painted into a small bitmap and the steps are few, so that one input runs in
// milliseconds.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "graphics/Graphics.h"
#include "player/SWFPlayer.h"
#include "player/media/SWFPlayerSound.h"
#include "rtl/Classes.h"

namespace playerfuzz {

constexpr int32_t kWidth = 48, kHeight = 36;
// Frames captured one by one, and ticks played, per input.
constexpr int32_t kCapturedFrames = 4;
constexpr int32_t kPlayedTicks = 6;

// Returns whether the bytes loaded as a movie.
inline bool PlayLikeTheCapture(const uint8_t* Data, size_t Size) {
    TMemoryStream in;
    if (Size > 0) in.WriteBuffer(Data, int64_t(Size));
    in.SetPosition(0);
    TSWFPlayer player;
    if (!player.LoadFromStream(in)) return false;
    player.SetClipboard({[] { return std::string("pasted\nline"); }, [](const std::string&) {}});
    TBitmap bitmap;
    const auto paint = [&] { player.Render(bitmap, kWidth, kHeight); };

    // The frame-by-frame capture: the first frames in turn and the last one, not looping.
    player.SetLoop(false);
    player.SetScaleMode(TSWFScaleMode::ShowAll);
    const int32_t total = player.TotalFrames();
    for (int32_t frame = 0; frame < std::min(total, kCapturedFrames); ++frame) {
        player.GotoFrame(frame);
        paint();
    }
    player.GotoFrame(total - 1);
    paint();
    player.PrevFrame();
    paint();

    // The real-time capture: playing from the first frame with the scripts running, one stage
    // pixel per bitmap pixel, its sounds mixed, and a user at the mouse and keyboard.
    player.SetLoop(true);
    player.SetScaleMode(TSWFScaleMode::NoScale);
    player.GotoFrame(0);
    player.SetSoundOutput(std::make_unique<TSWFMemorySoundSink>());
    player.Play();
    paint();
    for (int32_t tick = 0; tick < kPlayedTicks; ++tick) {
        const int32_t x = (tick * 13 + 5) % kWidth, y = (tick * 7 + 3) % kHeight;
        switch (tick) {
            case 1:
                player.MouseMove(x, y);
                player.MouseDown(x, y);
                player.MouseMove(x + 9, y + 2);
                player.MouseUp(x + 9, y + 2);
                break;
            case 2:
                player.MouseDoubleClick(kWidth / 2, kHeight / 2);
                player.KeyDown('A');
                player.KeyPress(u'a');
                player.KeyUp('A');
                player.KeyDown(skEnter);
                player.KeyUp(skEnter);
                break;
            case 3:
                player.KeyDown(skTab);
                player.KeyUp(skTab);
                player.KeyDown(skLeft);
                player.KeyDown(skBackspace);
                player.KeyDown(skControl);
                player.KeyDown('V');
                player.KeyUp('V');
                player.KeyDown('C');
                player.KeyUp(skControl);
                break;
            case 4:
                player.SetScaleMode(TSWFScaleMode::ExactFit);
                player.MouseDown(kWidth / 2, kHeight / 2);
                player.MouseUp(kWidth / 2, kHeight / 2);
                player.KeyDown(skSpace);
                player.KeyPress(u' ');
                player.KeyUp(skSpace);
                break;
            default:
                player.MouseMove(x, y);
                break;
        }
        player.Tick();
        paint();
    }
    (void)player.GetVariable("a");
    return true;
}

}  // namespace playerfuzz
