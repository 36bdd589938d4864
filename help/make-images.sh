#!/usr/bin/env bash
# Makes the pictures of the help pages (help/*.png) from the program's own picture sources in
# resources/: the tool bar pictures at 32x32 and the application icon at 64x64, on the white
# page background. The PNG files are committed; run this again after a picture source changes.
# main-window.png is not made here: it is a screenshot of the running program (under Xvfb, with
# `import -window root`), cropped to the menu bar, the left part of the tool bar and the first line.
# Needs rsvg-convert (librsvg2-bin) or ImageMagick's convert.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
res=$here/../resources
if [ -x /usr/bin/convert ]; then CONVERT=/usr/bin/convert; else CONVERT=$(command -v convert); fi
RSVG=$(command -v rsvg-convert || true)

# picture SVG SIZE OUT.png
picture() {
  if [ -n "$RSVG" ]; then
    "$RSVG" -w "$2" -h "$2" -b white -o "$3.tmp.png" "$1"
  else
    "$CONVERT" -background none "$1" -resize "$2x$2" -background white -flatten "$3.tmp.png"
  fi
  "$CONVERT" "$3.tmp.png" -alpha off -strip "PNG24:$3"
  rm -f "$3.tmp.png"
}

for tool in newdoc32 open32 save32 speak32 pauseresume32 stop32 export32 voicesettings32 help32; do
  picture "$res/src/$tool.svg" 32 "$here/tool-${tool%32}.png"
done
picture "$res/narrix.svg" 64 "$here/narrix64.png"
echo "Wrote $(cd "$here" && ls ./*.png | tr '\n' ' ')"
