#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop reads from it: the desktop
# entry, the AppStream file, the icons, the manual pages and the bash completion, and that both
# programs start from their installed paths.
set -euo pipefail
build=${1:?usage: install_test.sh BUILD_DIR}
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
# Width and height of a PNG, from its IHDR chunk.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}'; }

cmake --install "$build" --prefix "$root/usr" >/dev/null
share=$root/usr/share

for f in bin/quillmark bin/quillmark-cli share/applications/quillmark.desktop \
         share/metainfo/example.quillmark.quillmark.metainfo.xml \
         share/icons/hicolor/scalable/apps/quillmark.svg \
         share/man/man1/quillmark.1.gz share/man/man1/quillmark-cli.1.gz \
         share/bash-completion/completions/quillmark-cli \
         share/doc/quillmark/copyright share/doc/quillmark/changelog.gz; do
  [ -e "$root/usr/$f" ] || fail "not installed: $f"
done

# Desktop entry: valid, and what it starts and shows is installed.
desktop=$share/applications/quillmark.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects quillmark.desktop"
grep -qx 'Exec=quillmark %F' "$desktop" || fail "Exec is not 'quillmark %F'"
grep -q '^Categories=.*Utility;.*FileTools;' "$desktop" || fail "Categories lack Utility and FileTools"
grep -q '^Name\[zh_CN\]=' "$desktop" || fail "no Chinese Name"
metainfo=$share/metainfo/example.quillmark.quillmark.metainfo.xml
appstreamcli validate --no-net --pedantic "$metainfo" >/dev/null || fail "appstreamcli rejects the metainfo file"
# Only notes may remain (the id's example domain); a warning is what a software centre would show.
if appstreamcli validate --no-net --pedantic "$metainfo" | grep -qE '^[WE]:'; then
  fail "appstreamcli warns about the metainfo file"
fi
grep -q '<url type="homepage">https://' "$metainfo" || fail "the home page is not an https address"
# Each screenshot is one of the pictures kept in the source tree, at the size the file says.
screenshots=$(cd "$(dirname "$0")/../../dist/screenshots" && pwd)
shots=0
while read -r width height url; do
  shots=$((shots + 1))
  png=$screenshots/${url##*/}
  if [ ! -f "$png" ]; then fail "screenshot $url is not in dist/screenshots"; continue; fi
  read -r w h < <(png_size "$png")
  [ "$w x $h" = "$width x $height" ] || fail "screenshot ${url##*/} is $w x $h, the metainfo says $width x $height"
done < <(sed -nE 's|.*<image type="source" width="([0-9]+)" height="([0-9]+)">([^<]+)</image>.*|\1 \2 \3|p' "$metainfo")
[ $shots -ge 1 ] || fail "the metainfo shows no screenshot"

# Each PNG is as large as the folder it lies in says.
for size in 16 22 24 32 48 64 128 256; do
  png=$share/icons/hicolor/${size}x${size}/apps/quillmark.png
  if [ ! -f "$png" ]; then fail "no ${size}x${size} icon"; continue; fi
  read -r w h < <(png_size "$png")
  [ "$w x $h" = "$size x $size" ] || fail "${size}x${size}/apps/quillmark.png is $w x $h"
done

# Manual pages format without a warning.
for page in quillmark quillmark-cli; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$share/man/man1/$page.1.gz" 2>&1 >/dev/null || true)
  [ -z "$warnings" ] || fail "man $page: $warnings"
done

# Both programs start from where they were installed; the window answers without a display.
for program in quillmark quillmark-cli; do
  version=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/$program" --version) ||
    fail "$program --version failed"
  [ "$version" = "5.0" ] || fail "$program --version printed '$version'"
done

# Every option the command-line program's help names is in its manual page and its completion.
cli_help=$("$root/usr/bin/quillmark-cli" --help)
man_text=$(zcat "$share/man/man1/quillmark-cli.1.gz")
completion=$(cat "$share/bash-completion/completions/quillmark-cli")
for option in $(grep -oE -- '--[a-z][a-z-]*' <<<"$cli_help" | sort -u); do
  grep -qF -- "${option//-/\\-}" <<<"$man_text" || fail "quillmark-cli.1 does not describe $option"
  grep -qE -- "(^|[ '])$option([ ')]|$)" <<<"$completion" || fail "the completion does not offer $option"
done

# The completion, loaded as bash-completion loads it, completes commands, options and words.
complete_words() {
  bash -c 'source /usr/share/bash-completion/bash_completion
           source "$1"; shift
           COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
           _comp_quillmark_cli quillmark-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
           [ ${#COMPREPLY[@]} -eq 0 ] || printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "' \
    _ "$share/bash-completion/completions/quillmark-cli" "$@"
}
if [ -f /usr/share/bash-completion/bash_completion ]; then
  check_completion() {
    local expected=$1
    shift
    local got
    got=$(complete_words "$@")
    [ "$got" = "$expected" ] || fail "completing '$*' gave '$got', not '$expected'"
  }
  check_completion "--help --version attr case ext name undo " quillmark-cli ''
  check_completion "archive hidden readonly system " quillmark-cli attr --set ''
  check_completion "--capitalize " quillmark-cli case --cap
  check_completion "" quillmark-cli name --template ''
else
  fail "bash-completion is not installed"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "install test: all checks passed"
