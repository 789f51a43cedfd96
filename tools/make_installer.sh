#!/usr/bin/env bash
# Builds the NSIS installer from the cross-built programs:
#   tools/make_installer.sh OUT.exe quillmark-cli.exe [quillmark.exe]
# Without the window program the installer carries the command-line program alone.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=$(realpath -m "${1:?usage: make_installer.sh OUT.exe CLI.exe [WINDOW.exe]}")
cli=$(realpath "${2:?usage: make_installer.sh OUT.exe CLI.exe [WINDOW.exe]}")
window=${3:-}

defines=(-DOUT_FILE="$out" -DCLI_EXE="$cli" -DICON="$root/res/quillmark.ico" -DLICENSE_FILE="$root/LICENSE")
[ -n "$window" ] && defines+=(-DWINDOW_EXE="$(realpath "$window")")
makensis -V2 -INPUTCHARSET UTF8 "${defines[@]}" "$root/installer/quillmark.nsi"
