#!/usr/bin/env bash
# Checks that each Windows program imports only DLLs that come with Windows itself, so that it runs
# copied alone onto any machine: no MinGW run-time, no C++ library, no toolkit beside it.
#   tools/check_imports.sh PROGRAM.exe...
set -euo pipefail

objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}
system_dlls=" advapi32.dll bcrypt.dll comctl32.dll comdlg32.dll crypt32.dll dwmapi.dll gdi32.dll imm32.dll
  kernel32.dll msvcrt.dll ntdll.dll ole32.dll oleaut32.dll propsys.dll rpcrt4.dll shcore.dll shell32.dll
  shlwapi.dll user32.dll uxtheme.dll version.dll winmm.dll ws2_32.dll "
system_dlls=" $(echo $system_dlls) "  # one space between names, also where the list breaks its lines

status=0
for program in "$@"; do
  dlls=$("$objdump" -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr '[:upper:]' '[:lower:]' | sort -u)
  if [ -z "$dlls" ]; then
    echo "check_imports: $program: no import table found" >&2
    status=1
    continue
  fi
  echo "$(basename "$program") ($(stat -c %s "$program") bytes) imports:" $dlls
  for dll in $dlls; do
    case "$system_dlls" in
      *" $dll "*) ;;
      api-ms-win-*) ;;
      *) echo "check_imports: $program imports $dll, which Windows does not ship" >&2; status=1 ;;
    esac
  done
done
exit "$status"
