#!/bin/sh
# Regenerates the image fixtures of the application tests with ImageMagick.
set -e
cd "$(dirname "$0")"
# 40 x 30, three frames (red, green, blue) with delays 10, 0 and 25 hundredths.
convert -size 40x30 -delay 10 xc:'#FF0000' -delay 0 xc:'#00FF00' -delay 25 xc:'#0000FF' -loop 0 anim.gif
# 16 x 8: the left half opaque red, the right half (128, 64, 0) at alpha 128.
convert -size 8x8 xc:'rgba(255,0,0,1)' \( -size 8x8 xc:'rgba(128,64,0,0.50196)' \) +append +repage -define png:color-type=6 alpha.png
# 24 x 16 opaque pictures: a JPEG of mid grey and a 24-bit BMP of yellow.
convert -size 24x16 xc:'#808080' -quality 90 pic.jpg
convert -size 24x16 xc:'#FFFF00' -type TrueColor BMP3:pic.bmp
# A TIFF, which the conversion leaves alone.
convert -size 4x4 xc:white x.tif
# A phone's portrait photo: stored 24 x 16, red on the left and blue on the right, with the EXIF
# orientation 6 (turn a quarter clockwise to show it), so that it shows 16 x 24, red above blue.
convert -size 12x16 xc:red xc:blue +append -quality 95 portrait-stored.jpg
{ head -c 2 portrait-stored.jpg
  printf '\377\341\000\042Exif\000\000II\052\000\010\000\000\000\001\000\022\001\003\000\001\000\000\000\006\000\000\000\000\000\000\000'
  tail -c +3 portrait-stored.jpg; } > portrait.jpg
rm portrait-stored.jpg
