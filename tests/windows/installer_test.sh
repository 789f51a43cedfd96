#!/usr/bin/env bash
# The installer made from this build's programs, run under Wine in a fresh prefix, once for all users
# and once for the current user alone: a silent install puts the programs, the Start-menu, Send To and
# uninstall entries and Explorer's context-menu entry in place, and the installed program runs; a
# silent uninstall takes exactly those away again, keeps the user's own file in the folder and leaves
# nothing in the temporary folder.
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

uninstall_key='Software\Microsoft\Windows\CurrentVersion\Uninstall\Quillmark'
app_paths_key='Software\Microsoft\Windows\CurrentVersion\App Paths\quillmark.exe'
file_verb_key='Software\Classes\*\shell\Quillmark'
folder_verb_key='Software\Classes\Directory\shell\Quillmark'
# One key as the prefix's server saved it on ending (see settle), from system.reg (HKEY_LOCAL_MACHINE)
# or user.reg (HKEY_CURRENT_USER): a line "[key]" then its values, or nothing when there is no such key.
reg_key() {
  # Through the environment, since awk -v would read the doubled backslashes as escapes.
  section="[${2//\\/\\\\}]" awk '
    BEGIN { s = ENVIRON["section"] }
    $0 == s || index($0, s " ") == 1 { print s; inside = 1; next }
    /^\[/ { inside = 0 }
    inside' "$WINEPREFIX/$1"
}
has_key() { [ -n "$(reg_key "$1" "$2")" ]; }
lacks_key() { [ -z "$(reg_key "$1" "$2")" ]; }
expect_values() {
  local entry
  entry=$(reg_key "$1" "$2")
  shift 2
  for value in "$@"; do
    grep -qxF "$value" <<<"$entry" || fail "${entry%%$'\n'*} lacks: $value"
  done
}
user=$(ls "$WINEPREFIX/drive_c/users" | grep -vx Public | head -n 1)
home="$WINEPREFIX/drive_c/users/$user"
# Wherever %TEMP% points in this Wine (C:\users\NAME\Temp) and the places it may point elsewhere.
temp_listing() { find "$home/Temp" "$home/AppData/Local/Temp" "$WINEPREFIX/drive_c/windows/temp" -mindepth 1 2>/dev/null | sort; }

# install_round MODE FOLDER(Unix) FOLDER(Windows, as the registry holds it) REGISTRY_FILE START_MENU
install_round() {
  local mode=$1 folder=$2 winfolder=$3 reg=$4 start_menu=$5
  local shortcut="$start_menu/Quillmark 5.0.lnk" send_to="$home/AppData/Roaming/Microsoft/Windows/SendTo/Quillmark 5.0.lnk"
  local escaped=${winfolder//\\/\\\\}
  local temp_before
  temp_before=$(temp_listing)
  check "$mode: silent install exits 0" wine_step "$(winepath -w "$work/Quillmark-5.0-setup.exe")" /S "/$mode"
  settle
  check "$mode: quillmark-cli.exe installed" test -f "$folder/quillmark-cli.exe"
  check "$mode: uninstaller installed" test -f "$folder/uninstall.exe"
  check "$mode: licence installed" cmp -s "$root/LICENSE" "$folder/LICENSE.txt"
  expect_values "$reg" "$uninstall_key" '"DisplayName"="Quillmark 5.0"' '"DisplayVersion"="5.0"' \
    "\"QuietUninstallString\"=\"\\\"$escaped\\\\uninstall.exe\\\" /S\"" "\"InstallLocation\"=\"$escaped\""
  if [ -n "$window" ]; then
    check "$mode: quillmark.exe installed" test -f "$folder/quillmark.exe"
    check "$mode: Start-menu entry" test -f "$shortcut"
    check "$mode: Send To entry" test -f "$send_to"
    check "$mode: App Paths entry" has_key "$reg" "$app_paths_key"
    # The command Explorer runs for each selected item: the installed program, the item as one argument.
    for key in "$file_verb_key" "$folder_verb_key"; do
      # 用 Quillmark 重命名, as the registry files write characters beyond ASCII.
      expect_values "$reg" "$key" '@="\x7528 Quillmark \x91cd\x547d\x540d"' \
        '"MUIVerb"="\x7528 Quillmark \x91cd\x547d\x540d"' '"MultiSelectModel"="Player"' \
        "\"Icon\"=\"$escaped\\\\quillmark.exe,0\""
      expect_values "$reg" "$key\\command" "@=\"\\\"$escaped\\\\quillmark.exe\\\" --explorer \\\"%1\\\"\""
    done
  fi
  local help
  help=$(wine_step "$winfolder\\quillmark-cli.exe" --help)
  check "$mode: installed quillmark-cli.exe runs" grep -q '^usage: quillmark-cli name' <<<"$help"

  echo "mine" >"$folder/notes.txt"
  check "$mode: silent uninstall exits 0" wine_step "$winfolder\\uninstall.exe" /S
  settle
  for f in quillmark-cli.exe quillmark.exe uninstall.exe LICENSE.txt; do
    check "$mode: $f removed" test ! -e "$folder/$f"
  done
  check "$mode: the user's file is kept" test "$(cat "$folder/notes.txt" 2>/dev/null)" = mine
  rm -rf "$folder"
  check "$mode: Start-menu entry removed" test ! -e "$shortcut"
  check "$mode: Send To entry removed" test ! -e "$send_to"
  for key in "$uninstall_key" "$app_paths_key" "$file_verb_key" "$folder_verb_key"; do
    check "$mode: $key removed" lacks_key "$reg" "$key"
  done
  local temp_after
  temp_after=$(temp_listing)
  [ "$temp_after" = "$temp_before" ] || fail "$mode: left in the temporary folder: $(comm -13 <(echo "$temp_before") <(echo "$temp_after") | tr '\n' ' ')"
}

install_round AllUsers "$WINEPREFIX/drive_c/Program Files/Quillmark" 'C:\Program Files\Quillmark' system.reg \
  "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"
install_round CurrentUser "$home/AppData/Local/Programs/Quillmark" "C:\\users\\$user\\AppData\\Local\\Programs\\Quillmark" \
  user.reg "$home/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"
# An installation for one user writes nothing for the whole machine.
check "CurrentUser: no machine-wide folder" test ! -e "$WINEPREFIX/drive_c/Program Files/Quillmark"

if [ "$failures" -gt 0 ]; then
  echo "installer_test: $failures check(s) failed" >&2
  exit 1
fi
echo "installer_test: silent installs and uninstalls as expected"
