#!/usr/bin/env bash
# Makes (once) or refreshes a Wine prefix for Quillmark's Windows programs:
#   tools/wine_prefix.sh PREFIX [null|x11]
# null is Wine's graphics driver without any X server, for tests; x11 draws on $DISPLAY (screenshots).
# The dialogs' Chinese captions come out as boxes until the SimSun names are mapped to WenQuanYi Micro
# Hei and the UI fonts link to it; the caption buttons need Marlett inside the prefix. Safe to run from
# several processes at once: the first one does the work, the others wait for it.
set -euo pipefail

prefix=${1:?usage: wine_prefix.sh PREFIX [null|x11]}
prefix=$(realpath -m "$prefix")  # Wine takes only an absolute prefix
graphics=${2:-null}
case "$graphics" in null | x11) ;; *) echo "wine_prefix.sh: graphics driver is null or x11" >&2; exit 2 ;; esac

marlett=/usr/share/wine/fonts/marlett.ttf      # Debian fonts-wine
cjk_font=wqy-microhei.ttc                      # Debian fonts-wqy-microhei
cjk_family="WenQuanYi Micro Hei"

# No Mono or Gecko installer prompts; no menu entries or file types written into the user's desktop
# for the shortcuts a program under test makes.
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
[ "$graphics" = null ] && unset DISPLAY WAYLAND_DISPLAY

# The stamp names everything the set-up depends on, so a changed script or Wine redoes it.
stamp_value="$(sha256sum "${BASH_SOURCE[0]}" | cut -d' ' -f1) $graphics $(wine --version 2>/dev/null)"
stamp=$prefix/.quill-prefix
[ -f "$stamp" ] && [ "$(cat "$stamp")" = "$stamp_value" ] && exit 0

mkdir -p "$(dirname "$prefix")"
exec 9>"$prefix.lock"
flock 9
[ -f "$stamp" ] && [ "$(cat "$stamp")" = "$stamp_value" ] && exit 0

[ -f "$marlett" ] || { echo "wine_prefix.sh: $marlett is missing (install fonts-wine)" >&2; exit 1; }
[ -n "$(find /usr/share/fonts -name "$cjk_font" -print -quit)" ] ||
  { echo "wine_prefix.sh: $cjk_font is missing (install fonts-wqy-microhei)" >&2; exit 1; }

# wineboot's own words are kept for the failure message. A first attempt can fail while a server of
# an earlier prefix at this place is still ending; the second starts from a stopped server.
boot_log=$prefix.wineboot.log
boot() { WINEDEBUG=err+all timeout --kill-after=10 600 wineboot --init >"$boot_log" 2>&1; }
if ! boot; then
  timeout 60 wineserver -k 2>/dev/null || true
  if ! boot; then
    echo "wine_prefix.sh: wineboot could not make the prefix $prefix:" >&2
    tail -n 20 "$boot_log" >&2
    exit 1
  fi
fi

# REG_MULTI_SZ values are written as hex(7): UTF-16LE units, each string and the list NUL-ended.
multi_sz() {
  { printf '%s' "$1" | iconv -f UTF-8 -t UTF-16LE; printf '\0\0\0\0'; } |
    od -An -v -tx1 | tr -s ' \n' ' ' | sed 's/^ //; s/ $//; s/ /,/g'
}
link=$(multi_sz "$cjk_font,$cjk_family")
reg=$prefix/quill-fonts.reg
{
  printf '\xff\xfe'
  iconv -f UTF-8 -t UTF-16LE <<REG
Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes]
"宋体"="$cjk_family"
"SimSun"="$cjk_family"

[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontLink\\SystemLink]
"Tahoma"=hex(7):$link
"Microsoft Sans Serif"=hex(7):$link

[HKEY_CURRENT_USER\\Software\\Wine\\Drivers]
"Graphics"="$graphics"

REG
} >"$reg"
if ! timeout --kill-after=10 300 wine regedit /S "$(winepath -w "$reg" 2>/dev/null)" >/dev/null 2>&1; then
  echo "wine_prefix.sh: regedit could not apply $reg" >&2
  exit 1
fi
mkdir -p "$prefix/drive_c/windows/Fonts"
cp "$marlett" "$prefix/drive_c/windows/Fonts/"

# A second drive with a serial number of its own (Wine reads it from .windows-serial in the drive's
# root), where tests see the run record tell volumes apart.
mkdir -p "$prefix/drive_q"
printf '5157a11e\n' >"$prefix/drive_q/.windows-serial"
ln -sfn ../drive_q "$prefix/dosdevices/q:"

# Wait until the registry is on disk, so a later Wine that starts its own server reads it.
timeout --kill-after=10 120 wineserver -w || true
printf '%s' "$stamp_value" >"$stamp"
