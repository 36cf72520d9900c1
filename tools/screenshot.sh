#!/bin/sh
# Builds a demo tree, starts the main window under Xvfb (96 dpi, no window
# manager), runs a search over the tree and saves a PNG of the window and one
# of the Search options dialog.
# Usage: tools/screenshot.sh [OUTPUT.png]   (default: screenshot-main-window.png)
# The build goes to $PARVELLO_BUILD_DIR (default build/).
# PARVELLO_SCREENSHOT_PALETTE=dark shows everything under a dark palette.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${PARVELLO_BUILD_DIR:-$here/build}
output=$(realpath -m "${1:-screenshot-main-window.png}")

cmake -S "$here" -B "$build" -DPARVELLO_BUILD_UI=ON -DPARVELLO_BUILD_TESTS=ON >/dev/null
cmake --build "$build" -j4 --target main_window_screenshot >/dev/null

demo=$(mktemp -d "${TMPDIR:-/tmp}/parvello-demo-XXXXXX")
trap 'rm -rf "$demo"' EXIT
# Content of `size` bytes that depends on `seed` only.
content() { head -c "$2" /dev/zero | tr '\0' "$1"; }
mkdir -p "$demo/Photos/2024/Summer" "$demo/Photos/2025" "$demo/Backup/Photos old" \
  "$demo/Documents/Letters" "$demo/Music/Albums/Live" "$demo/program"
content a 48213 > "$demo/Photos/2024/Summer/beach.jpg"
cp "$demo/Photos/2024/Summer/beach.jpg" "$demo/Backup/Photos old/beach.jpg"
cp "$demo/Photos/2024/Summer/beach.jpg" "$demo/Photos/2025/beach (copy).jpg"
content b 1250311 > "$demo/Photos/2025/DSC_0042.JPG"
cp "$demo/Photos/2025/DSC_0042.JPG" "$demo/Backup/Photos old/dsc_0042.jpg"
content c 3221 > "$demo/Documents/Letters/application.odt"
cp "$demo/Documents/Letters/application.odt" "$demo/Documents/application-final.odt"
content d 5876012 > "$demo/Music/Albums/Live/03 - Encore.mp3"
cp "$demo/Music/Albums/Live/03 - Encore.mp3" "$demo/Backup/03 - Encore.mp3"
content e 734 > "$demo/Documents/notes.txt"
cp "$demo/Documents/notes.txt" "$demo/Backup/notes.txt"
cp "$demo/Documents/notes.txt" "$demo/Documents/Letters/notes.txt"
content f 734 > "$demo/Documents/other.txt"
: > "$demo/Documents/empty.log"
: > "$demo/Backup/empty.log"
content g 90000 > "$demo/Photos/unique.png"
cp "$here"/resources/help/Parvello*.html "$demo/program/"

xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" \
  env QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=1 XDG_RUNTIME_DIR="$demo/program" \
  "$build/tools/main_window_screenshot" "$output" "$demo/program" \
  "$demo/Photos/" "$demo/Documents/" "$demo/Music/" "$demo/Backup/"
echo "$output"
echo "${output%.png}-options.png"  # the Search options dialog, saved beside it

# The About and Information dialogs and the help window, beside it:
# OUTPUT-about.png, OUTPUT-information.png, OUTPUT-help.png.
cmake --build "$build" -j4 --target dialogs_screenshot >/dev/null
about=${output%.png}-about.png
information=${output%.png}-information.png
help=${output%.png}-help.png
xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" \
  env QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=1 XDG_RUNTIME_DIR="$demo/program" \
  "$build/tools/dialogs_screenshot" "$about" "$information" "$help" "$demo/program" \
  "$demo/Backup/notes.txt" "$demo/Photos/2025/beach (copy).jpg" "$demo/Backup/empty.log"
echo "$about"
echo "$information"
echo "$help"
