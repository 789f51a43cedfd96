#!/usr/bin/env bash
# Run by `./quill screenshot --windows` under xvfb-run: shows the Win32 window in a Wine virtual
# desktop and saves a picture of it.
#   screenshot_windows.sh DRIVER PREFIX OUT.png [--page N | --sorted | --menu | --edit-menu | --picker] [--dpi DPI]
# DRIVER is quill_win32_screenshot.exe: the real window with sample rows on page N (0 to 3), or with
# the picker open over it (then the whole desktop is taken). It names its window's rectangle in a
# file once everything is drawn; the picture is taken then. --dpi sets the prefix's screen DPI (96 by
# default), with a virtual desktop grown to match.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
driver=${1:?driver}
prefix=${2:?prefix}
out=${3:?out}
shift 3
what=0
dpi=96
while [ $# -gt 0 ]; do
  case "$1" in
    --picker) what=picker ;;
    --sorted) what=sorted ;;
    --menu) what=menu ;;
    --edit-menu) what=edit-menu ;;
    --page) shift; what=${1:?--page takes 0 to 3} ;;
    --dpi) shift; dpi=${1:?--dpi takes a number of dots per inch} ;;
  esac
  shift
done

"$here/wine_prefix.sh" "$prefix" x11
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
[[ "$dpi" =~ ^[0-9]+$ ]] && [ "$dpi" -ge 96 ] && [ "$dpi" -le 288 ] ||
  { echo "screenshot: --dpi takes 96 to 288" >&2; exit 2; }
# Read by Wine when a program starts: the prefix keeps the last one asked for, so it is set every time.
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
wine reg add 'HKCC\Software\Fonts' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
wineserver -w
desktop="$((1024 * dpi / 96))x$((768 * dpi / 96))"
ready=$(mktemp -u /tmp/quill-shot-XXXXXX)
timeout --kill-after=10 180 wine explorer /desktop=quillmark,"$desktop" "$driver" "$what" "$(winepath -w "$ready")" &
wine_pid=$!
cleanup() {
  kill "$wine_pid" 2>/dev/null || true
  wait "$wine_pid" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  rm -f "$ready"
}
trap cleanup EXIT

for _ in $(seq 1 1200); do
  [ -s "$ready" ] && break
  kill -0 "$wine_pid" 2>/dev/null || { echo "screenshot: the window ended before it was drawn" >&2; exit 1; }
  sleep 0.1
done
[ -s "$ready" ] || { echo "screenshot: the window was not drawn in time" >&2; exit 1; }
sleep 0.5  # the X server shows what Wine has drawn a moment later
read -r left top width height <"$ready"
if [ "$what" = picker ]; then
  import -window root -crop "$desktop+0+0" +repage "$out"
else
  import -window root -crop "${width}x${height}+${left}+${top}" +repage "$out"
fi
