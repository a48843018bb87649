#!/usr/bin/env bash
# The peak resident memory of the image library's readers on the files of reader_bombs.py (beside
# this file): each file is loaded by image_load_probe in a process of its own under
# /usr/bin/time, which reports the maximum resident set size. The decoded picture's own size is
# printed beside it for the files that load; for the others the probe's outcome is shown.
# Real files are made with ImageMagick (and libtiff's tiffcp, OpenJPEG's opj_compress) for the
# formats whose encoders reader_bombs.py lacks. Camera RAW files are not among them: no tool here
# writes one.
#
# Usage: bench/reader_peaks.sh PROBE [SIDE]
#   PROBE is a built image_load_probe (Release), e.g. build/bench/bench/image_load_probe.
#   TIFF_SIDE and PNG_SIDE in the environment set the sides of the one-strip TIFF and the Adam7
#   PNG (26000 and 20000 reproduce the figures of a 2 GB picture; they need 5 GB free).
set -euo pipefail
probe=$(realpath "$1")
side=${2:-8000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$(dirname "$0")/reader_bombs.py" "$work" "$side"
magick_side=$((side / 2))
convert -size ${magick_side}x${magick_side} gradient:red-blue -quality 90 "$work/real.jpg"
convert -size ${magick_side}x${magick_side} gradient:red-blue -colors 200 "$work/real.gif"
convert -size ${magick_side}x${magick_side} gradient:red-blue -compress RLE "$work/real.tga"
convert -size ${magick_side}x${magick_side} gradient:red-blue -colors 200 -interlace GIF "$work/real-interlaced.gif"
convert -size ${magick_side}x${magick_side} gradient:red-blue "$work/real.pcx"
convert -size ${magick_side}x${magick_side} gradient:red-blue "$work/real.jp2"
# JPEG 2000 by OpenJPEG where it is installed: one tile (decoded whole up to 256 MB of samples,
# in bands beyond) and 512-pixel tiles (decoded tile by tile).
if command -v opj_compress >/dev/null; then
  convert -size ${magick_side}x${magick_side} gradient:red-blue -depth 8 "$work/gradient.ppm"
  opj_compress -i "$work/gradient.ppm" -o "$work/real.jp2" -r 20 >/dev/null
  opj_compress -i "$work/gradient.ppm" -o "$work/real-tiled.jp2" -r 20 -t 512,512 >/dev/null
  rm "$work/gradient.ppm"
fi
convert -size ${magick_side}x${magick_side} gradient:red-blue "$work/real.dcx"
# Photoshop documents of one layer (ImageMagick writes the picture as the layer and as the merged
# image): 8 bits opaque, 8 bits with a transparency channel, and 16 bits.
convert -size ${magick_side}x${magick_side} gradient:red-blue -depth 8 "$work/real.psd"
convert -size ${magick_side}x${magick_side} gradient:red-blue -depth 8 -alpha set -channel A -fx 'i/w' +channel \
  "$work/real-alpha.psd"
convert -size ${magick_side}x${magick_side} gradient:red-blue -depth 16 "$work/real-16bit.psd"
# libtiff's own LZW and PackBits strips of the uncompressed page, in one strip and in tiles.
if command -v tiffcp >/dev/null; then
  tiffcp -c lzw:2 -r 1000000 "$work/real-raw.tif" "$work/real-lzw.tif"
  tiffcp -c packbits -r 1000000 "$work/real-raw.tif" "$work/real-packbits.tif"
  tiffcp -c zip -t -w 512 -l 512 "$work/real-raw.tif" "$work/real-tiles.tif"
fi

printf '%-22s %12s %14s %12s  %s\n' file "file bytes" "picture MB" "peak MB" outcome
for file in "$work"/declared* "$work"/real*; do
  out=$(/usr/bin/time -f 'PEAK %M' "$probe" lib "$file" 2>&1 || true)
  peak=$(echo "$out" | sed -n 's/^PEAK //p')
  size=$(echo "$out" | sed -n 's/^\([0-9]*\) x \([0-9]*\)$/\1 \2/p')
  if [ -n "$size" ]; then
    set -- $size
    picture=$(( $1 * $2 * 3 / 1048576 ))
    outcome="$1 x $2"
  else
    picture=-
    outcome=$(echo "$out" | grep -v -e '^PEAK' -e '^Command exited' | tail -1 | sed 's/.*: //')
  fi
  printf '%-22s %12d %14s %12d  %s\n' "$(basename "$file")" "$(stat -c %s "$file")" "$picture" $((peak / 1024)) "$outcome"
done
