#!/usr/bin/env bash
# Run by `./quill screenshot` under xvfb-run: starts the window $QUILL_APP, saves a picture of it as
# $QUILL_OUT and ends it. With --picker it first presses the add button and takes the whole screen,
# so the file-and-folder picker shows over the window. Other flags are accepted and ignored.
set -euo pipefail
picker=0
for arg in "$@"; do
  [ "$arg" = --picker ] && picker=1
done
: "${QUILL_APP:?QUILL_APP names the program}" "${QUILL_OUT:?QUILL_OUT names the picture}"

runtime_dir=$(mktemp -d)
chmod 700 "$runtime_dir"
XDG_RUNTIME_DIR=$runtime_dir "$QUILL_APP" &
app_pid=$!
cleanup() {
  kill "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
  rm -rf "$runtime_dir"
}
trap cleanup EXIT

window=
for _ in $(seq 1 100); do
  window=$(xdotool search --onlyvisible --name '^Quillmark 5\.0$' 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] && break
  kill -0 "$app_pid" 2>/dev/null || { echo "screenshot: the program ended before its window opened" >&2; exit 1; }
  sleep 0.1
done
[ -n "$window" ] || { echo "screenshot: no window appeared" >&2; exit 1; }

sleep 1  # let the first paint finish
if [ $picker = 1 ]; then
  # The add button is the first face of the toolbar, just below the menu bar.
  xdotool mousemove --window "$window" 45 38 click 1
  sleep 2
  import -window root "$QUILL_OUT"
else
  import -window "$window" "$QUILL_OUT"
fi
