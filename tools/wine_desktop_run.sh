#!/usr/bin/env bash
# Runs one Windows program under Wine's X11 driver in a virtual desktop on $DISPLAY (an Xvfb from
# xvfb-run), where its windows are really drawn, bounded in time:
#   tools/wine_desktop_run.sh PREFIX PROGRAM [ARGS...]
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
prefix=$(realpath -m "${1:?usage: wine_desktop_run.sh PREFIX PROGRAM [ARGS...]}")
shift
"$here/wine_prefix.sh" "$prefix" x11 || exit 1
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
timeout --kill-after=10 "${QUILL_WINE_TIMEOUT:-300}" wine explorer /desktop=quillmark,1024x768 "$@"
rc=$?
wineserver -k 2>/dev/null || true
exit "$rc"
