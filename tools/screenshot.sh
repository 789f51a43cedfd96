#!/usr/bin/env bash
# Run by `./quill screenshot` under xvfb-run: starts the window $QUILL_APP, saves a picture of it as
# $QUILL_OUT and ends it. With --picker it first presses the add button and takes the whole screen,
# so the file-and-folder picker shows over the window; --page N shows tab page N. Other flags are
# accepted and ignored.
set -euo pipefail
picker=0 sorted=0 menu=0 edit_menu=0 page=0 previous=
for arg in "$@"; do
  [ "$arg" = --picker ] && picker=1
  [ "$arg" = --edit-menu ] && edit_menu=1
  [ "$arg" = --sorted ] && sorted=1
  [ "$arg" = --menu ] && menu=1
  [ "$previous" = --page ] && page=$arg
  previous=$arg
done
: "${QUILL_APP:?QUILL_APP names the program}" "${QUILL_OUT:?QUILL_OUT names the picture}"

runtime_dir=$(mktemp -d)
chmod 700 "$runtime_dir"
# --sorted and --menu list sample files, numbered on the file-name page, then sort them by a click on
# the original-name header (twice: the arrow points down) or open the list's context menu.
samples=()
if [ $sorted = 1 ] || [ $menu = 1 ]; then
  mkdir "$runtime_dir/samples"
  for name in IMG_10.jpg IMG_2.jpg img_1.jpg 报告.docx 北京.png notes.txt; do
    echo sample >"$runtime_dir/samples/$name"
    samples+=("$runtime_dir/samples/$name")
  done
fi
XDG_RUNTIME_DIR=$runtime_dir "$QUILL_APP" "${samples[@]}" &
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
# The list's place in the window: its header row and its first rows.
header_x=420 header_y=70 row_y=92
if [ $sorted = 1 ] || [ $menu = 1 ]; then
  # A start value, so that the new names show the running number following the rows.
  xdotool mousemove --window "$window" 75 210 click 1 type 1
  sleep 0.3
fi
if [ $sorted = 1 ]; then
  xdotool mousemove --window "$window" $header_x $header_y click 1
  sleep 0.5
  xdotool mousemove --window "$window" $header_x $header_y click 1
  xdotool mousemove --window "$window" $header_x $((row_y + 20)) click 1
  sleep 1
  import -window "$window" "$QUILL_OUT"
elif [ $menu = 1 ]; then
  xdotool mousemove --window "$window" $header_x $((row_y + 20)) click 1
  sleep 0.3
  xdotool mousemove --window "$window" $header_x $((row_y + 20)) click 3
  sleep 1
  import -window root "$QUILL_OUT"
elif [ $edit_menu = 1 ]; then
  # The edit menu's title is the first in the menu bar: open it, check the order item, open it again.
  xdotool mousemove --window "$window" 20 10 click 1
  sleep 0.5
  xdotool key Down Down Return
  sleep 0.3
  xdotool mousemove --window "$window" 20 10 click 1
  sleep 1
  import -window root "$QUILL_OUT"
elif [ $picker = 1 ]; then
  # The add button is the first face of the toolbar, just below the menu bar.
  xdotool mousemove --window "$window" 45 38 click 1
  sleep 2
  import -window root "$QUILL_OUT"
else
  # --page N: the tab page N (0 to 3), reached as a user reaches it, by Ctrl+PgDown.
  for ((i = 0; i < page; i++)); do
    xdotool key --window "$window" ctrl+Next
    sleep 0.3
  done
  [ "$page" -gt 0 ] && sleep 0.5
  import -window "$window" "$QUILL_OUT"
fi
