#!/usr/bin/env bash
# The installer made from this build's programs, run under Wine in a fresh prefix: a silent install
# puts the programs, the Start-menu entry and the uninstall entry in place, and the installed program
# runs; a silent uninstall takes exactly those away again and keeps the user's own file in the folder.
#   installer_test.sh WORK_DIR quillmark-cli.exe [quillmark.exe]
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(realpath -m "${1:?usage: installer_test.sh WORK_DIR CLI.exe [WINDOW.exe]}")
cli=$2
window=${3:-}

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
check() { local what=$1; shift; "$@" || fail "$what"; }

export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
# Each Wine step is bounded; `wineserver -w` waits until every program of the prefix has ended, which
# is how a silent install or uninstall that hands over to another process is seen to be done.
wine_step() { timeout --kill-after=10 120 wine "$@" </dev/null; }
settle() { timeout --kill-after=10 120 wineserver -w || fail "the prefix's programs did not end"; }
cleanup() { timeout 30 wineserver -k 2>/dev/null; rm -rf "$WINEPREFIX"; }

timeout 30 wineserver -k 2>/dev/null  # a server of an earlier run's prefix, should one be left
rm -rf "$work"
mkdir -p "$work"
trap cleanup EXIT
"$root/tools/make_installer.sh" "$work/Quillmark-5.0-setup.exe" "$cli" $window || { echo "FAIL: makensis" >&2; exit 1; }
"$root/tools/wine_prefix.sh" "$WINEPREFIX" null || { echo "FAIL: no Wine prefix" >&2; exit 1; }

folder="$WINEPREFIX/drive_c/Program Files/Quillmark"
shortcut="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Quillmark 5.0.lnk"
uninstall_key='Software\Microsoft\Windows\CurrentVersion\Uninstall\Quillmark'
app_paths_key='Software\Microsoft\Windows\CurrentVersion\App Paths\quillmark.exe'
# One key of HKEY_LOCAL_MACHINE as the prefix's server saved it on ending (see settle): a line "[key]"
# then its values, or nothing when there is no such key.
hklm_key() {
  # Through the environment, since awk -v would read the doubled backslashes as escapes.
  section="[${1//\\/\\\\}]" awk '
    BEGIN { s = ENVIRON["section"] }
    $0 == s || index($0, s " ") == 1 { print s; inside = 1; next }
    /^\[/ { inside = 0 }
    inside' "$WINEPREFIX/system.reg"
}
has_key() { [ -n "$(hklm_key "$1")" ]; }
lacks_key() { [ -z "$(hklm_key "$1")" ]; }

check "silent install exits 0" wine_step "$(winepath -w "$work/Quillmark-5.0-setup.exe")" /S
settle
check "quillmark-cli.exe installed" test -f "$folder/quillmark-cli.exe"
check "uninstaller installed" test -f "$folder/uninstall.exe"
check "licence installed" cmp -s "$root/LICENSE" "$folder/LICENSE.txt"
entry=$(hklm_key "$uninstall_key")
for value in '"DisplayName"="Quillmark 5.0"' '"DisplayVersion"="5.0"' \
             '"QuietUninstallString"="\"C:\\Program Files\\Quillmark\\uninstall.exe\" /S"' \
             '"InstallLocation"="C:\\Program Files\\Quillmark"'; do
  grep -qxF "$value" <<<"$entry" || fail "uninstall entry lacks: $value"
done
if [ -n "$window" ]; then
  check "quillmark.exe installed" test -f "$folder/quillmark.exe"
  check "Start-menu entry" test -f "$shortcut"
  check "App Paths entry" has_key "$app_paths_key"
fi
help=$(wine_step 'C:\Program Files\Quillmark\quillmark-cli.exe' --help)
check "installed quillmark-cli.exe runs" grep -q '^usage: quillmark-cli name' <<<"$help"

echo "mine" >"$folder/notes.txt"
check "silent uninstall exits 0" wine_step 'C:\Program Files\Quillmark\uninstall.exe' /S
settle
for f in quillmark-cli.exe quillmark.exe uninstall.exe LICENSE.txt; do
  check "$f removed" test ! -e "$folder/$f"
done
check "the user's file is kept" test "$(cat "$folder/notes.txt" 2>/dev/null)" = mine
check "Start-menu entry removed" test ! -e "$shortcut"
check "uninstall entry removed" lacks_key "$uninstall_key"
check "App Paths entry removed" lacks_key "$app_paths_key"

if [ "$failures" -gt 0 ]; then
  echo "installer_test: $failures check(s) failed" >&2
  exit 1
fi
echo "installer_test: silent install and uninstall as expected"
