#!/usr/bin/env bash
# Starts the built program under Xvfb and walks through every window it can show, as a user
# would: the main window on both task pages and in German, each menu, about, the update prompt
# and its settings, the file and folder choosers, the colour chooser, the movie preview playing,
# the progress, capture and result windows of both conversions (in German too), the error
# messages for a bad sound file and a bad movie, the focus on an empty list and on the mode help
# link, the window made larger and at its smallest size in both languages. A picture of each is left in
# $FLICKWRIGHT_ARTIFACTS (default build/screenshots). The controls' places are worked out from the
# windows' geometry, so the walk works on any screen at least as large as the smallest window.
# The windows are shown under a window manager (openbox), so that title bars, dialog frames and
# window placement look as a user sees them.
# Needs the program (scripts/run.sh builds build/release/app/flickwright; FLICKWRIGHT_BUILD names
# another build folder), xvfb-run, openbox, xdotool and ImageMagick.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
build=${FLICKWRIGHT_BUILD:-build/release}
program="$top/$build/app/flickwright"
[ -x "$program" ] || { echo "No program at $program: build it first (scripts/run.sh)." >&2; exit 1; }
shots=${FLICKWRIGHT_ARTIFACTS:-$top/build/screenshots}
mkdir -p "$shots"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in"
for i in 1 2 3; do
  cp app/tests/data/anim.gif "$work/in/anim$i.gif"
  cp app/tests/data/pic.jpg "$work/in/pic$i.jpg"
done
# A movie larger than the screen, of three frames a second apart, so that its capture window
# stays up long enough to be pictured.
convert -size 1600x1200 plasma:fractal \( +clone -rotate 180 \) \( +clone -flop \) -set delay 100 -colors 64 "$work/in/big.gif"
# Large pictures keep the image batch running for some seconds, long enough to picture its
# progress window: PNGs, which are decoded and compressed again (a JPEG goes into the movie as it
# is, in no time).
convert -size 3000x2000 plasma:fractal "$work/in/large1.png"
for i in 2 3 4 5 6; do cp "$work/in/large1.png" "$work/in/large$i.png"; done
printf 'RIFF but not a wave' > "$work/in/noise.wav"
printf 'FWS garbage, not a movie' > "$work/in/broken.swf"
# A GIF cut short before its trailer and a PNG under a JPEG name: both convert, the first with a
# warning.
convert -size 60x40 xc:red xc:lime xc:blue xc:yellow -set delay 20 "$work/in/four.gif"
head -c $(( $(stat -c %s "$work/in/four.gif") * 3 / 4 )) "$work/in/four.gif" > "$work/in/cut.gif"
convert -size 80x60 gradient:orange-purple "png:$work/in/photo.jpg"
# An animation of three seconds: its movie keeps the capture window up long enough to picture.
convert -size 120x90 xc:red xc:orange xc:yellow xc:lime xc:cyan xc:blue xc:purple xc:magenta -set delay 40 "$work/in/slow.gif"
out="$work/data/Varnel Software/Flickwright/output"

cat > "$work/drive.sh" <<'DRIVE'
#!/bin/bash
set -u
shots=$1; program=$2; in=$3; out=$4
cd "$in"
openbox --sm-disable >/dev/null 2>&1 & wm=$!
sleep 1
"$program" & pid=$!
# Windows are found by their titles (waiting at most 20 s, or wait_s); clicks are relative to a window's
# client area.
find_window() { timeout "${wait_s:-20}" xdotool search --sync --onlyvisible --name "$1" | head -1; }
main=$(find_window '^Varnel Flickwright$')
sleep 3
# A picture of the screen (name, window title, pause before, settling time) once the named window
# on it has painted: the screen is pictured until
# the window's part of the picture shows text (anti-aliased, so many colours), for at most about
# 10 s, so that the picture kept is the one looked at. Windows that stay up only briefly (progress,
# capture) are caught at their first painted look.
shot_painted() {
  local window i X Y WIDTH HEIGHT colours=0
  sleep "${3:-0}"
  window=$(find_window "$2")
  for i in $(seq 1 100); do
    [ -n "$window" ] && eval "$(xdotool getwindowgeometry --shell "$window" 2>/dev/null | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
    import -window root "$shots/$1.png"
    [ -n "$window" ] || return 0
    colours=$(convert "$shots/$1.png" -crop "${WIDTH:-1}x${HEIGHT:-1}+${X:-0}+${Y:-0}" +repage -format '%k' info: 2>/dev/null || echo 0)
    if [ "$colours" -ge 16 ]; then
      # A window that draws more than its texts (the capture's movie view) gets a moment more,
      # while it is still up.
      if [ -n "${4:-}" ]; then
        sleep "$4"
        xwininfo -id "$window" 2>/dev/null | grep -q IsViewable && import -window root "$shots/$1.png"
      fi
      return 0
    fi
    sleep 0.05
  done
  echo "$2 did not paint" >&2
}
shot() { sleep "${2:-1}"; import -window root "$shots/$1.png"; }
click_in() {
  local window; window=$(find_window "$1")
  [ -n "$window" ] || { echo "no window $1" >&2; return; }
  # Relative to the window itself: under a window manager its frame and title bar lie outside it.
  xdotool mousemove --window "$window" "$2" "$3" click 1
}
at() { click_in '^Varnel Flickwright$' "$1" "$2"; }
key() { xdotool key --delay 80 "$@"; }
wait_window() { find_window "$1" >/dev/null; sleep 1; }
# The option groups, Convert and the mode help sit at the foot of a page, which grows with the
# window: their places are kept as distances from the window's bottom edge, read from its
# geometry at each click. (The coordinates passed are those at a window 979 px high.)
window_height() {
  local HEIGHT=0
  eval "$(xdotool getwindowgeometry --shell "$(find_window '^Varnel Flickwright$')" | grep '^HEIGHT=')"
  echo "$HEIGHT"
}
gat() { at "$1" $(($2 + 279 + $(window_height) - 979)); }
sat() { at "$1" $(($2 + 305 + $(window_height) - 979)); }
# The window's smallest size, as it tells the window manager.
min_size() { xprop -id "$(find_window '^Varnel Flickwright$')" WM_NORMAL_HINTS | sed -n 's/.*minimum size: \([0-9]*\) by \([0-9]*\).*/\1 \2/p'; }
# The menu titles, left to right, in English.
menu_project() { at 30 8; }
menu_tasks() { at 82 8; }
menu_help() { at "${help_x:-126}" 8; }
# An item of the open menu by its row (from 0; separators are thinner), and of the submenu
# beside the first row.
item() { at 170 $((29 + 22 * $1)); }
subitem() { at 330 $((29 + 22 * $1)); }

shot main-swf2gif 0
menu_project; shot menu-project; key Escape
menu_tasks; shot menu-tasks; key Escape
menu_help; shot menu-help
key Down Right; shot menu-languages; key Escape Escape Escape
# About: the last item of the Help menu, through its Alt keys.
key alt+h; sleep 0.5; key a
wait_window '^About( |$)'; shot about
click_in '^About( |$)' 340 103; sleep 1
# The update prompt and its settings.
menu_help; item 1
wait_window '^Check for Updates( |$)'; shot update-prompt
click_in '^Check for Updates( |$)' 316 103
wait_window '^Settings( |$)'; shot update-settings
click_in '^Settings( |$)' 292 123; sleep 1
click_in '^Check for Updates( |$)' 228 103; sleep 1

# The images-to-SWF page and its file chooser.
menu_tasks; item 0
shot main-gif2swf
at 328 100
shot file-dialog-images 2
xdotool type --delay 20 '"big.gif" "pic1.jpg" "anim1.gif" "anim2.gif" "pic2.jpg" "anim3.gif" "large1.png" "large2.png" "large3.png" "large4.png" "large5.png" "large6.png" "cut.gif" "photo.jpg" "slow.gif"'
key Return
shot main-gif2swf-files 2
# The sound chooser refuses a file that is no sound.
gat 299 566; sleep 0.5   # Background Music on
gat 755 566
shot file-dialog-sound 2
xdotool type --delay 20 "$in/noise.wav"; key Return
shot message-bad-sound 2
key Return; sleep 1
gat 299 566; sleep 0.5   # and off again
# The folder chooser and the colour chooser.
gat 755 644
shot folder-chooser 2
key Escape; sleep 1
gat 428 435
shot colour-palette 1
# The keys move over the open palette (the entry reached looks as under the mouse); Escape
# closes it.
key Right Down; shot colour-palette-keys 0.5
key Escape; sleep 0.5
# Other Colors... at the foot of the palette opens the colour chooser.
gat 428 435; sleep 1
gat 453 589
shot colour-chooser 2
key Escape; sleep 1
# Convert: the progress window while the batch runs, then the result window.
gat 902 349
shot_painted progress '^GIF, BMP, PNG, JPG to SWF$' 
# The warning for the cut GIF (the PNG named .jpg converts without one), then the result.
while xdotool search --onlyvisible --name '^GIF, BMP, PNG, JPG to SWF$' >/dev/null; do sleep 1; done
shot message-cut-gif 2
key Return
wait_s=300 wait_window '^Result( |$)'
shot result 1
click_in '^Result( |$)' 364 163; sleep 1
# The same batch again, cancelled with Escape in the progress window: the result says so.
gat 902 349
find_window '^GIF, BMP, PNG, JPG to SWF$' >/dev/null
xdotool windowactivate --sync "$(find_window '^GIF, BMP, PNG, JPG to SWF$')" 2>/dev/null
key Escape
wait_s=300 wait_window '^Result( |$)'
shot result-cancelled 1
click_in '^Result( |$)' 364 163; sleep 1
# The menus' Alt keys and shortcuts.
main_keys() { xdotool windowactivate --sync "$(find_window '^Varnel Flickwright$')" 2>/dev/null; key "$@"; }
main_keys alt+p; shot menu-project-keys 1; key Escape

# German: every window follows the language.
menu_help; item 0; sleep 0.5; subitem 0
shot main-gif2swf-de 2
# The image batch in German: its progress, the warning for the cut GIF and the result.
gat 902 349
shot_painted progress-de '^GIF, BMP, PNG, JPG nach SWF$'
while xdotool search --onlyvisible --name '^GIF, BMP, PNG, JPG nach SWF$' >/dev/null; do sleep 1; done
shot message-cut-gif-de 2
key Return
wait_s=300 wait_window '^Ergebnis( |$)'
shot result-de 1
key Return; sleep 1
# New Project asks in German, with the message box's own buttons in German too.
main_keys ctrl+n
shot message-new-project-de 2
key Escape; sleep 1
# The file chooser in German.
main_keys ctrl+o
shot file-dialog-de 2
key Escape; sleep 1
menu_tasks; item 1
shot main-swf2gif-de
help_x=152   # "Hilfe" sits further right than "Help"
menu_help; shot menu-help-de
# About is the menu's last item: Up from the top reaches it.
key Up Return
wait_window '^Über( |$)'; shot about-de
key Return; sleep 1
# The update prompt and its settings in German: their buttons hold the longer captions.
menu_help; item 1
wait_window '^Nach Updates suchen( |$)'; shot update-prompt-de
click_in '^Nach Updates suchen( |$)' 314 103
wait_window '^Einstellungen( |$)'; shot update-settings-de
key Escape; sleep 1
key Escape; sleep 1
# Back to English: Help, Languages, English.
menu_help; item 0; sleep 0.5; subitem 1; sleep 1
unset help_x

# The SWF-to-GIF page: a movie made above plays in the preview.
menu_tasks; item 1
at 328 100
shot file-dialog-movies 2
xdotool type --delay 20 "\"$out/slow.swf\" \"$in/broken.swf\" \"$out/pic1.swf\""
key Return
sleep 1
at 342 142   # the first movie, an animation
shot preview-playing-1 1
shot preview-playing-2 0.3
# Convert: the capture window, the message naming the bad movie, the result window.
sat 902 349
shot_painted capture '^SWF to Animated GIF$' 0 0.5
sleep 10
shot message-bad-movie 0
key Return
wait_window '^Result( |$)'
shot swf2gif-result 1
click_in '^Result( |$)' 364 163; sleep 1
# Only the bad movie: nothing is written, and the result window says so.
at 342 142; key Delete Down Delete; sleep 0.5
sat 902 349
sleep 4
key Return
wait_window '^Result( |$)'
shot swf2gif-result-nothing 1
click_in '^Result( |$)' 364 163; sleep 1
at 342 142; key Delete; sleep 0.5
# A movie larger than the screen: the capture window fits the screen with its view scaled
# down. Then an animation in real time, its bar filling.
at 328 100
wait_window '^Open( |$)'
xdotool type --delay 20 "\"$out/big.swf\""
key Return; sleep 1
sat 902 349
# The capture is short in a release build: the picture is taken as soon as its window has painted.
shot_painted capture-large '^SWF to Animated GIF$' 0 0.5
wait_s=120 wait_window '^Result( |$)'
click_in '^Result( |$)' 364 163; sleep 1
at 342 142; key Delete; sleep 0.5
at 328 100
wait_window '^Open( |$)'
xdotool type --delay 20 "\"$out/slow.swf\""
key Return; sleep 1
sat 308 638; sleep 0.5   # Real Time Playing
sat 902 349
shot_painted capture-realtime '^SWF to Animated GIF$' 0 0.5
wait_s=120 wait_window '^Result( |$)'
click_in '^Result( |$)' 364 163; sleep 1
# The same capture in German, then back to English.
menu_help; item 0; sleep 0.5; subitem 0; sleep 1
sat 902 349
shot_painted capture-de '^SWF nach animiertem GIF$' 0 0.5
wait_s=120 wait_window '^Ergebnis( |$)'
key Return; sleep 1
help_x=152
menu_help; item 0; sleep 0.5; subitem 1; sleep 1
unset help_x
# Tab from Remove reaches the empty file list, which frames itself to show it has the focus.
at 342 142; key Delete; sleep 0.5
at 400 100; key Tab; shot focus-empty-list 0.5
# The mode help link is the page's last Tab stop: Shift+Tab from the left pane frames it.
at 120 140; key shift+Tab; shot focus-mode-help 0.5
# Restored (a double click on the title bar) and made larger, the window's pages follow it: the
# list and the preview share the width, the options end near the bottom.
xdotool mousemove 800 8 click --repeat 2 --delay 80 1; sleep 1.5
xdotool windowsize "$(find_window '^Varnel Flickwright$')" 1300 850
shot main-swf2gif-resized 2
menu_tasks; item 0
shot main-gif2swf-resized 1
# At the smallest size the window allows, both pages in both languages.
read -r min_w min_h < <(min_size)
xdotool windowsize "$(find_window '^Varnel Flickwright$')" "$min_w" "$min_h"; sleep 1
shot main-gif2swf-smallest 1
menu_tasks; item 1
shot main-swf2gif-smallest 1
menu_help; item 0; sleep 0.5; subitem 0; sleep 1
shot main-swf2gif-smallest-de 1
menu_tasks; item 0
shot main-gif2swf-smallest-de 1
help_x=152
menu_help; item 0; sleep 0.5; subitem 1; sleep 1
unset help_x
# Quitting with Ctrl+Q keeps the lists and options: the next start shows them again.
main_keys ctrl+q; sleep 2
"$program" & pid=$!
find_window '^Varnel Flickwright$' >/dev/null
shot main-restarted 3
kill $pid
kill $wm
DRIVE
chmod +x "$work/drive.sh"
XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0} \
  xvfb-run -a -s "-screen 0 1600x1000x24" "$work/drive.sh" "$shots" "$program" "$work/in" "$out"
ls "$out"
# The main window maximised on a 1366 x 768 screen: the options end inside it.
cat > "$work/small.sh" <<'SMALL'
#!/bin/bash
shots=$1; program=$2
openbox --sm-disable >/dev/null 2>&1 & wm=$!
sleep 1
"$program" & pid=$!
timeout 20 xdotool search --sync --onlyvisible --name '^Varnel Flickwright$' >/dev/null
sleep 3
main=$(xdotool search --onlyvisible --name '^Varnel Flickwright$' | head -1)
xdotool mousemove --window "$main" 82 8 click 1; sleep 1
xdotool mousemove --window "$main" 170 29 click 1; sleep 2
import -window root "$shots/main-gif2swf-1366x768.png"
kill $pid; kill $wm
SMALL
chmod +x "$work/small.sh"
XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0} \
  xvfb-run -a -s "-screen 0 1366x768x24" "$work/small.sh" "$shots" "$program"
echo "Screenshots in $shots"
