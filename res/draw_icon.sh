#!/usr/bin/env bash
# Draws the program's 64 x 64 icon (a sheet with renamed lines and a quill) into quillmark.png, and
# the Windows program file's icon quillmark.ico from it; then renders icons/quillmark.svg, the same
# picture, into the desktop theme's sizes icons/NxN/quillmark.png.
# Needs ImageMagick and rsvg-convert (librsvg2-bin); run it again only to change the picture.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
convert -size 64x64 xc:none \
  -fill '#2f6fb5' -stroke '#1d4a7d' -strokewidth 2 -draw 'roundrectangle 3,3 60,60 10,10' \
  -fill '#ffffff' -stroke '#c8d6e6' -strokewidth 1 -draw 'polygon 14,10 40,10 50,20 50,54 14,54' \
  -fill '#c8d6e6' -stroke none -draw 'polygon 40,10 40,20 50,20' \
  -stroke '#7a8ea6' -strokewidth 2 -draw 'line 19,26 37,26' -draw 'line 19,33 42,33' \
  -stroke '#e0532f' -strokewidth 2 -draw 'line 19,40 33,40' -draw 'line 19,47 28,47' \
  -stroke '#5b3a12' -strokewidth 1 -fill '#f4c542' \
  -draw 'polygon 58,6 48,12 40,26 36,40 38,42 44,30 54,18' \
  -stroke '#5b3a12' -strokewidth 2 -draw 'line 36,40 33,48' \
  -define png:color-type=6 PNG32:quillmark.png
convert quillmark.png -define icon:auto-resize=64 quillmark.ico
for size in 16 22 24 32 48 64 128 256; do
  mkdir -p icons/${size}x${size}
  rsvg-convert -w $size -h $size icons/quillmark.svg -o icons/${size}x${size}/quillmark.png
done
