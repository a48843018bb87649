#!/usr/bin/env bash
# Writes a seed corpus for the image fuzz targets, one folder per format family, from the programs
# installed here (ImageMagick, libtiff tools, libjpeg tools, OpenJPEG, gifsicle), in the variants
# the readers branch on: bit depths, palettes, compressions, interlace, alpha, byte order, pages.
#   bash imageio/fuzz/make-seeds.sh <corpus folder>
# A variant that a program here cannot write is skipped. Images are small so runs stay fast.
set -uo pipefail
out=${1:?corpus folder}
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

have() { command -v "$1" >/dev/null 2>&1; }
# conv FAMILY NAME ARGS... FORMAT:- : convert with ARGS into FAMILY/NAME, written as FORMAT.
conv() {
    local family=$1 name=$2
    shift 2
    mkdir -p "$out/$family"
    local format=${*: -1}
    convert "${@:1:$#-1}" "${format%-}$out/$family/$name" 2>/dev/null || rm -f "$out/$family/$name"
}

convert rose: -resize 19x13\! "$tmp/base.png"
convert rose: -resize 19x13\! -alpha set -channel A -fx 'i/w' +channel "$tmp/alpha.png"
convert "$tmp/base.png" -colorspace Gray "$tmp/gray.png"
convert "$tmp/base.png" -monochrome "$tmp/mono.png"
convert "$tmp/base.png" -colors 16 "$tmp/c16.png"
convert "$tmp/base.png" -colors 200 "$tmp/c200.png"
B=$tmp/base.png A=$tmp/alpha.png G=$tmp/gray.png M=$tmp/mono.png C16=$tmp/c16.png C200=$tmp/c200.png

# BMP: versions, depths, RLE, bit fields, alpha, top-down.
for v in BMP2 BMP3 BMP; do
    conv bmp "$v-24.bmp" "$B" "$v:-"
    conv bmp "$v-8.bmp" "$C200" -type Palette "$v:-"
    conv bmp "$v-4.bmp" "$C16" -type Palette "$v:-"
    conv bmp "$v-1.bmp" "$M" -type Bilevel "$v:-"
done
conv bmp rle8.bmp "$C200" -type Palette -compress RLE BMP3:-
conv bmp rle4.bmp "$C16" -type Palette -compress RLE BMP3:-
conv bmp alpha32.bmp "$A" -define bmp:format=bmp4 BMP:-
conv bmp alpha32-v3.bmp "$A" -define bmp3:alpha=true BMP3:-
conv bmp rgb565.bmp "$B" -define bmp:subtype=RGB565 BMP:-
conv bmp argb4444.bmp "$A" -define bmp:subtype=ARGB4444 BMP:-
conv bmp rgb555.bmp "$B" -define bmp:subtype=RGB555 BMP:-
conv bmp gray8.bmp "$G" -type Grayscale BMP3:-
# Top-down: the height of a 24-bit V3 file negated.
if [ -f "$out/bmp/BMP3-24.bmp" ]; then
    python3 - "$out/bmp/BMP3-24.bmp" "$out/bmp/topdown-24.bmp" <<'EOF'
import struct, sys
data = bytearray(open(sys.argv[1], 'rb').read())
height = struct.unpack_from('<i', data, 22)[0]
struct.pack_into('<i', data, 22, -abs(height))
open(sys.argv[2], 'wb').write(data)
EOF
fi

# JPEG: baseline, progressive, gray, CMYK, sampling, restart markers, arithmetic, EXIF.
conv jpeg base.jpg "$B" -quality 80 JPEG:-
conv jpeg progressive.jpg "$B" -interlace Plane JPEG:-
conv jpeg gray.jpg "$G" -type Grayscale JPEG:-
conv jpeg cmyk.jpg "$B" -colorspace CMYK JPEG:-
conv jpeg s444.jpg "$B" -sampling-factor 1x1 JPEG:-
conv jpeg s422.jpg "$B" -sampling-factor 2x1 JPEG:-
conv jpeg s411.jpg "$B" -sampling-factor 4x1 JPEG:-
conv jpeg cmyk-progressive.jpg "$B" -colorspace CMYK -interlace Plane JPEG:-
if have cjpeg; then
    convert "$B" "$tmp/base.ppm"
    cjpeg -restart 1 "$tmp/base.ppm" >"$out/jpeg/restart.jpg" 2>/dev/null
    cjpeg -arithmetic "$tmp/base.ppm" >"$out/jpeg/arithmetic.jpg" 2>/dev/null || rm -f "$out/jpeg/arithmetic.jpg"
    cjpeg -optimize -progressive -smooth 10 "$tmp/base.ppm" >"$out/jpeg/optimized.jpg" 2>/dev/null
    cjpeg -rgb "$tmp/base.ppm" >"$out/jpeg/rgb.jpg" 2>/dev/null || rm -f "$out/jpeg/rgb.jpg"
    cjpeg -dct float -quality 100 "$tmp/base.ppm" >"$out/jpeg/q100.jpg" 2>/dev/null
fi
if have exiftool; then
    cp "$out/jpeg/base.jpg" "$out/jpeg/exif.jpg"
    exiftool -q -overwrite_original -Make=seed -Model=m -Orientation=6 -n -XResolution=300 -YResolution=300 \
        -Artist=a -XMP-dc:Title=t -IPTC:Keywords=k -GPSLatitude=1 "$out/jpeg/exif.jpg" 2>/dev/null
fi
conv jpeg icc.jpg "$B" -profile "$(ls /usr/share/color/icc/*/*.icc 2>/dev/null | head -1)" JPEG:- 2>/dev/null

# PNG: colour types and depths, palette with tRNS, Adam7, text and gamma chunks.
conv png rgb8.png "$B" PNG24:-
conv png rgba8.png "$A" PNG32:-
conv png rgb16.png "$B" PNG48:-
conv png rgba16.png "$A" PNG64:-
conv png pal8.png "$C200" PNG8:-
conv png pal4.png "$C16" -define png:bit-depth=4 PNG8:-
conv png pal-trns.png "$A" -channel A -threshold 50% +channel PNG8:-
for d in 1 2 4 8 16; do conv png "gray$d.png" "$G" -define png:color-type=0 -define png:bit-depth=$d PNG:-; done
conv png graya8.png "$G" "$A" -compose CopyOpacity -composite -define png:color-type=4 PNG:-
conv png graya16.png "$G" "$A" -compose CopyOpacity -composite -define png:color-type=4 -depth 16 PNG:-
conv png interlaced.png "$B" -interlace PNG PNG24:-
conv png interlaced-pal.png "$C16" -interlace PNG PNG8:-
conv png text.png "$B" -set comment hello -set png:gAMA 0.45 -define png:include-chunk=all PNG24:-
conv png rgb-trns.png "$B" -transparent "$(convert "$B" -format '%[pixel:p{0,0}]' info:)" PNG:-

# TIFF: compressions, predictor, tiles, strips, byte order, planes, depths, CMYK, alpha, pages.
for c in None LZW Zip PackBits JPEG; do conv tiff "rgb-$c.tif" "$B" -compress $c TIFF:-; done
for c in Group3 Group4 Fax None PackBits LZW; do conv tiff "mono-$c.tif" "$M" -type Bilevel -compress $c TIFF:-; done
conv tiff msb.tif "$B" -define tiff:endian=msb -compress LZW TIFF:-
conv tiff msb-16.tif "$B" -define tiff:endian=msb -depth 16 TIFF:-
conv tiff lsb-16.tif "$B" -depth 16 -compress Zip TIFF:-
conv tiff tiles.tif "$B" -define tiff:tile-geometry=16x16 -compress LZW TIFF:-
conv tiff tiles-jpeg.tif "$B" -define tiff:tile-geometry=16x16 -compress JPEG TIFF:-
conv tiff strips.tif "$B" -define tiff:rows-per-strip=3 TIFF:-
conv tiff planar.tif "$B" -interlace Plane TIFF:-
conv tiff planar-lzw.tif "$B" -interlace Plane -compress LZW TIFF:-
conv tiff cmyk.tif "$B" -colorspace CMYK TIFF:-
conv tiff cmyk-jpeg.tif "$B" -colorspace CMYK -compress JPEG TIFF:-
conv tiff gray8.tif "$G" -type Grayscale TIFF:-
conv tiff gray4.tif "$G" -type Grayscale -depth 4 TIFF:-
conv tiff gray16.tif "$G" -type Grayscale -depth 16 TIFF:-
conv tiff pal8.tif "$C200" -type Palette TIFF:-
conv tiff pal4.tif "$C16" -type Palette -depth 4 TIFF:-
conv tiff alpha.tif "$A" TIFF:-
conv tiff alpha-assoc.tif "$A" -define tiff:alpha=associated TIFF:-
conv tiff float.tif "$B" -define quantum:format=floating-point -depth 32 -compress Zip TIFF:-
conv tiff miniswhite.tif "$M" -type Bilevel -define tiff:photometric=min-is-white TIFF:-
conv tiff pages.tif "$B" "$G" "$M" -compress LZW TIFF:-
conv tiff pred.tif "$B" -compress LZW -define tiff:predictor=2 TIFF:-
conv tiff pred-zip.tif "$B" -compress Zip -define tiff:predictor=2 TIFF:-
conv tiff ycbcr.tif "$B" -compress JPEG -define tiff:photometric=ycbcr TIFF:-
conv tiff lab.tif "$B" -colorspace Lab TIFF:-
if have tiffcp && [ -f "$out/tiff/rgb-None.tif" ]; then
    tiffcp -c lzw:2 "$out/tiff/rgb-None.tif" "$out/tiff/tiffcp-lzw2.tif" 2>/dev/null
    tiffcp -c jpeg:r "$out/tiff/rgb-None.tif" "$out/tiff/tiffcp-jpeg-rgb.tif" 2>/dev/null
    tiffcp -c g3:2d:fill "$out/tiff/mono-None.tif" "$out/tiff/tiffcp-g3-2d.tif" 2>/dev/null
    tiffcp -f msb2lsb -c g4 "$out/tiff/mono-None.tif" "$out/tiff/tiffcp-g4-lsb.tif" 2>/dev/null
    tiffcp -B -c packbits "$out/tiff/rgb-None.tif" "$out/tiff/tiffcp-be.tif" 2>/dev/null
    tiffcp -t -w 16 -l 16 "$out/tiff/pal8.tif" "$out/tiff/tiffcp-tiled-pal.tif" 2>/dev/null
    tiffcp -c g3:1d "$out/tiff/mono-None.tif" "$out/tiff/tiffcp-g3-1d.tif" 2>/dev/null
fi

# PCX and DCX.
conv pcx rgb.pcx "$B" PCX:-
conv pcx pal8.pcx "$C200" -type Palette PCX:-
conv pcx pal4.pcx "$C16" -type Palette PCX:-
conv pcx mono.pcx "$M" -type Bilevel PCX:-
conv pcx gray.pcx "$G" -type Grayscale PCX:-
conv pcx pages.dcx "$B" "$C16" DCX:-

# Targa: true colour, RLE, mapped, gray, alpha, origin.
conv tga rgb.tga "$B" -compress None TGA:-
conv tga rgb-rle.tga "$B" -compress RLE TGA:-
conv tga alpha.tga "$A" -compress None TGA:-
conv tga alpha-rle.tga "$A" -compress RLE TGA:-
conv tga pal.tga "$C200" -type Palette -compress None TGA:-
conv tga pal-rle.tga "$C200" -type Palette -compress RLE TGA:-
conv tga gray.tga "$G" -type Grayscale -compress None TGA:-
conv tga gray-rle.tga "$G" -type Grayscale -compress RLE TGA:-
conv tga topleft.tga "$B" -orient TopLeft -compress None TGA:-

# PNM family, raw and plain, 8 and 16 bit, PAM.
conv pnm raw.pbm "$M" PBM:-
conv pnm raw.pgm "$G" PGM:-
conv pnm raw.ppm "$B" PPM:-
conv pnm plain.pbm "$M" -compress None PBM:-
conv pnm plain.pgm "$G" -compress None PGM:-
conv pnm plain.ppm "$B" -compress None PPM:-
conv pnm raw16.pgm "$G" -depth 16 PGM:-
conv pnm raw16.ppm "$B" -depth 16 PPM:-
conv pnm plain16.ppm "$B" -depth 16 -compress None PPM:-
conv pnm rgba.pam "$A" PAM:-
conv pnm gray.pam "$G" PAM:-
printf 'P2\n# comment\n3 2\n15\n0 5 10\n15 3 1\n' >"$out/pnm/comment.pgm"

# Icons and cursors: several sizes and depths, PNG-compressed entries.
conv ico sizes.ico "$B" \( -clone 0 -resize 16x16\! \) \( -clone 0 -resize 32x32\! \) -delete 0 ICO:-
conv ico alpha.ico "$A" -resize 16x16\! ICO:-
conv ico pal.ico "$C16" -resize 16x16\! -type Palette ICO:-
conv ico mono.ico "$M" -resize 16x16\! -type Bilevel ICO:-
conv ico png.ico "$A" -resize 64x64\! -define icon:format=png ICO:-
conv ico cursor.cur "$A" -resize 32x32\! CUR:-

# WBMP and Photoshop.
mkdir -p "$out/wbmp"
conv wbmp mono.wbmp "$M" WBMP:-
conv psd rgb.psd "$B" PSD:-
conv psd rgb-rle.psd "$B" -compress RLE PSD:-
conv psd alpha.psd "$A" PSD:-
conv psd gray.psd "$G" -type Grayscale PSD:-
conv psd gray16.psd "$G" -type Grayscale -depth 16 PSD:-
conv psd rgb16.psd "$B" -depth 16 PSD:-
conv psd cmyk.psd "$B" -colorspace CMYK PSD:-
conv psd pal.psd "$C200" -type Palette PSD:-
conv psd mono.psd "$M" -type Bilevel PSD:-
conv psd layers.psd "$B" \( "$B" -flip \) \( "$A" \) PSD:-
conv psd layers-rle.psd "$B" \( "$A" -flop \) -compress RLE PSD:-

# JPEG 2000: files and code streams, lossless, resolutions, tiles, progressions, gray, alpha.
if have opj_compress; then
    mkdir -p "$out/jp2"
    convert "$B" "$tmp/base.ppm"
    convert "$G" "$tmp/gray.pgm"
    j2k() { opj_compress -n 3 "$@" >/dev/null 2>&1; }
    j2k -i "$tmp/base.ppm" -o "$out/jp2/lossless.jp2"
    j2k -i "$tmp/base.ppm" -o "$out/jp2/lossless.j2k"
    j2k -i "$tmp/base.ppm" -o "$out/jp2/rate.jp2" -r 20,10
    j2k -i "$tmp/base.ppm" -o "$out/jp2/tiles.j2k" -t 8,8
    j2k -i "$tmp/base.ppm" -o "$out/jp2/rpcl.jp2" -p RPCL
    j2k -i "$tmp/base.ppm" -o "$out/jp2/irrev.j2k" -I
    j2k -i "$tmp/base.ppm" -o "$out/jp2/precincts.j2k" -c [16,16] -b 8,8
    j2k -i "$tmp/base.ppm" -o "$out/jp2/sop.j2k" -SOP -EPH -M 63
    j2k -i "$tmp/gray.pgm" -o "$out/jp2/gray.jp2"
fi
conv jp2 alpha.jp2 "$A" JP2:-

# GIF: depths, interlace, transparency, frames with local tables and disposal, comments, loop.
conv gif pal.gif "$C200" GIF:-
conv gif mono.gif "$M" GIF:-
conv gif c16.gif "$C16" GIF:-
conv gif interlaced.gif "$C200" -interlace GIF GIF:-
conv gif trans.gif "$A" -channel A -threshold 50% +channel GIF:-
conv gif anim.gif -delay 10 -loop 3 -dispose Previous "$C16" -delay 20 -dispose Background \( "$B" -flip -colors 7 \) \
    \( "$M" -crop 9x7+3+2 \) GIF:-
conv gif comment.gif "$C16" -set comment "a comment" GIF:-
if have gifsicle && [ -f "$out/gif/anim.gif" ]; then
    gifsicle -O3 "$out/gif/anim.gif" >"$out/gif/optimised.gif" 2>/dev/null
    gifsicle --interlace --local-colors "$out/gif/anim.gif" >"$out/gif/local.gif" 2>/dev/null ||
        gifsicle --interlace "$out/gif/anim.gif" >"$out/gif/local.gif" 2>/dev/null
    gifsicle --colors 4 "$out/gif/pal.gif" >"$out/gif/c4.gif" 2>/dev/null
fi

# Other formats the readers detect.
conv other sgi.sgi "$B" SGI:-
find "$out" -type f -size 0 -delete
find "$out" -type f | wc -l
