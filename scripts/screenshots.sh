#!/usr/bin/env bash
# Starts the release build of the program under Xvfb, drives an images-to-SWF batch and then the
# SWF-to-GIF conversion of one of its movies through the windows with synthetic input, and leaves
# screenshots of the main window (both task pages), the progress, capture and result windows in
# $FLICKWRIGHT_ARTIFACTS (default build/screenshots).
# Needs build/release/app/flickwright (scripts/run.sh builds it), xvfb-run, xdotool and ImageMagick.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
shots=${FLICKWRIGHT_ARTIFACTS:-$top/build/screenshots}
mkdir -p "$shots"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in"
for i in 1 2 3; do
  cp app/tests/data/anim.gif "$work/in/anim$i.gif"
  cp app/tests/data/pic.jpg "$work/in/pic$i.jpg"
done
convert -size 1600x1200 plasma:fractal "$work/in/big.jpg"

cat > "$work/drive.sh" <<DRIVE
#!/bin/sh
cd "$work/in"
"$top/build/release/app/flickwright" & pid=\$!
sleep 6
import -window root "$shots/main-swf2gif.png"
# Tasks menu, first item: the images-to-SWF page.
xdotool mousemove 210 24 click 1; sleep 1
xdotool key Down key Return; sleep 1
import -window root "$shots/main-gif2swf.png"
# Add: the file dialog opens in the current folder.
xdotool mousemove 457 116 click 1; sleep 2
xdotool type --delay 20 '"big.jpg" "pic1.jpg" "anim1.gif" "anim2.gif" "pic2.jpg" "anim3.gif"'
xdotool key Return; sleep 2
# Convert: the progress window while the batch runs, then the result window.
xdotool mousemove 1030 425 click 1
sleep 0.4; import -window root "$shots/progress.png"
sleep 4; import -window root "$shots/result.png"
# Close the result window, then turn one of the new movies back into a GIF on the SWF-to-GIF page.
xdotool mousemove 793 462 click 1; sleep 1
xdotool mousemove 210 24 click 1; sleep 1
xdotool key Down key Down key Return; sleep 1
xdotool mousemove 457 116 click 1; sleep 2
xdotool type --delay 20 "$work/data/Varnel Software/Flickwright/output/pic1.swf"
xdotool key Return; sleep 2
xdotool mousemove 1030 425 click 1
sleep 0.3; import -window root "$shots/capture.png"
sleep 6; import -window root "$shots/swf2gif-result.png"
kill \$pid
DRIVE
chmod +x "$work/drive.sh"
XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
  xvfb-run -a -s "-screen 0 1280x800x24" "$work/drive.sh"
ls "$work/data/Varnel Software/Flickwright/output"
echo "Screenshots in $shots"
