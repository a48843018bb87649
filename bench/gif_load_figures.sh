#!/usr/bin/env bash
# Whole-process figures of the GIF and TIFF reads: the system calls of loading a 4.4 MB animated
# GIF through TGIFImage (strace -c -f), its wall and CPU time beside giflib's gif2rgb decoding the
# same file, and a 6.4 MB uncompressed TIFF against the same image as BMP through the image
# library. Each timing is the median of RUNS starts (default 15) after one that fills the page cache.
# The images are made here with ImageMagick.
#
# Usage: bench/gif_load_figures.sh PROBE [RUNS]
#   PROBE is a built image_load_probe, e.g. build/release/bench/image_load_probe; the GIF rows use
#   gif_load_probe beside it (a process that links the GIF codec alone) when it is built.
# Needs strace, giflib-tools (gif2rgb) and ImageMagick.
set -euo pipefail
probe=$(realpath "$1")
gifprobe=$(dirname "$probe")/gif_load_probe
[ -x "$gifprobe" ] || gifprobe=$probe
runs=${2:-15}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Nine 800 x 600 frames of 256-colour noise: LZW cannot shrink them, so the file is about 4.4 MB.
for i in $(seq 1 9); do
  convert -size 800x600 xc:gray -seed "$i" -attenuate 1 +noise Random -colors 256 "f$i.gif"
done
convert -delay 4 f*.gif anim.gif
# 1550 x 1375 RGB, 8 bits a sample: 6.39 MB of pixels, uncompressed in one strip per 8 rows.
convert -size 1550x1375 plasma:fractal -seed 3 -depth 8 -type TrueColor plasma.ppm
convert plasma.ppm -compress None -define tiff:rows-per-strip=8 page.tif
convert plasma.ppm -type TrueColor BMP3:page.bmp
ls -l anim.gif page.tif page.bmp | awk '{print $5, $9}'

# Median wall and CPU (user + system) seconds of RUNS starts of a command.
measure() {
  local what=$1; shift
  "$@" >/dev/null 2>&1
  : > times.txt
  for _ in $(seq 1 "$runs"); do
    /usr/bin/time -f '%e %U %S' -o time.txt "$@" >/dev/null 2>&1
    cat time.txt >> times.txt
  done
  local wall cpu
  wall=$(awk '{print $1}' times.txt | sort -g | sed -n "$(( (runs + 1) / 2 ))p")
  cpu=$(awk '{printf "%.3f\n", $2 + $3}' times.txt | sort -g | sed -n "$(( (runs + 1) / 2 ))p")
  printf '%-44s wall %6.3f s   cpu %6.3f s   (median of %d)\n' "$what" "$wall" "$cpu" "$runs"
}

echo "== system calls of one load (strace -c -f)"
strace -c -f -o calls.txt "$gifprobe" gif anim.gif >/dev/null
awk '$NF ~ /^(read|pread64|lseek|openat|mmap|munmap|brk|total)$/ {print "  " $0}' calls.txt
strace -c -f -o gif2rgb-calls.txt gif2rgb -1 -o /dev/null anim.gif
awk '$NF == "total" {print "  gif2rgb: " $0}' gif2rgb-calls.txt

echo "== whole process, median of $runs"
measure "TGIFImage::LoadFromFile, 4.4 MB GIF" "$gifprobe" gif anim.gif
measure "giflib gif2rgb, same GIF" gif2rgb -1 -o /dev/null anim.gif
measure "image library, 6.4 MB uncompressed TIFF" "$probe" lib page.tif
measure "image library, same image as BMP" "$probe" lib page.bmp
