#!/usr/bin/env bash
# Runs one cross-built Windows program under Wine, the way the tests run them:
#   tools/wine_run.sh PREFIX PROGRAM [ARGS...]
# in the given prefix (made on first use, null graphics driver: no X server needed), bounded by
# QUILL_WINE_TIMEOUT seconds (default 120) so that a hung Wine fails instead of hanging.
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
prefix=${1:?usage: wine_run.sh PREFIX PROGRAM [ARGS...]}
prefix=$(realpath -m "$prefix")  # Wine takes only an absolute prefix
shift
limit=${QUILL_WINE_TIMEOUT:-120}

"$here/wine_prefix.sh" "$prefix" null || exit 1
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY

# timeout puts the program in a process group of its own and signals the whole group, so programs it
# started go too; the prefix's wineserver is left to exit by itself.
run() { timeout --kill-after=10 "$limit" wine "$@"; }

# A test case that fails before Google Test has started a single test was never run: Wine under load now and
# then fails to start a program. Such a case is started once more; a case that ran and failed is not.
gtest_case=0
for arg in "$@"; do [[ "$arg" == --gtest_filter=* ]] && gtest_case=1; done
if [ "$gtest_case" = 1 ]; then
  log=$(mktemp)
  run "$@" > >(tee "$log")
  rc=$?
  wait  # for tee to write the last of it
  if [ "$rc" -ne 0 ] && [ "$rc" -ne 124 ] && [ "$rc" -ne 137 ] && ! grep -q '^\[ RUN      \]' "$log"; then
    echo "wine_run.sh: $(basename "$1") ended with $rc before any test ran; starting it once more" >&2
    run "$@"
    rc=$?
  fi
  rm -f "$log"
else
  run "$@"
  rc=$?
fi
if [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; then
  echo "wine_run.sh: $(basename "$1") did not finish within $limit s under Wine" >&2
fi
exit "$rc"
