#!/usr/bin/env bash
# quillmark-cli next to Debian's perl `rename` on the same work, on tmpfs, measured in one run; its
# --apply also next to mmv and to the limit, a bare renameat2 loop over names in the open folder.
#   bench/cli/compare_with_rename.sh [NAMES] [FILES]      defaults: 1000000 names, 100000 files
# RUNS (default 3) runs per tool and workload; the median is shown. Builds the release (bench)
# preset of quillmark-cli under QUILL_BUILD_ROOT (default build/).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build_root=${QUILL_BUILD_ROOT:-$root/build}
names=${1:-1000000}
files=${2:-100000}
runs=${RUNS:-3}

command -v rename >/dev/null || { echo "needs Debian's rename (perl); ./quill bench installs it" >&2; exit 1; }
dir=$build_root/bench
[ -f "$dir/CMakeCache.txt" ] || cmake --preset bench -S "$root" -B "$dir" >/dev/null
cmake --build "$dir" --target quillmark-cli quill_bare_rename_loop >/dev/null
cli=$dir/cli/quillmark-cli
bare=$dir/bench/cli/quill_bare_rename_loop

base=/dev/shm
[ -d "$base" ] && [ "$(stat -f -c %T "$base")" = tmpfs ] || { echo "no tmpfs at /dev/shm" >&2; exit 1; }
work=$(mktemp -d -p "$base" quill-cli-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/empty"

awk -v n="$names" 'BEGIN { for (i = 0; i < n; i++) printf "photo_%07d.jpg\n", i }' >"$work/names"
mapfile -t list < <(seq -w 0 $((files - 1)))

now() { date +%s%N; }

# One line of the table: the median wall time of RUNS runs of "$@", after `setup` before each run.
measure() {
    local label=$1 items=$2 setup=$3
    shift 3
    local times=() r t0 t1
    for ((r = 0; r < runs; r++)); do
        $setup
        t0=$(now)
        "$@"
        t1=$(now)
        times+=($(((t1 - t0) / 1000)))
    done
    local median
    median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p")
    awk -v l="$label" -v us="$median" -v n="$items" \
        'BEGIN { printf "  %-34s %9.3f s %9.3f us/item\n", l, us / 1e6, us / n }'
}

nothing() { :; }
fresh_files() {
    rm -rf "$work/files"
    mkdir "$work/files"
    cd "$work/files"
    printf '%s\n' "${list[@]}" | xargs touch
}

quill_names_prefix() { "$cli" name --template 'IMG_原文件名' --names <"$work/names" >"$work/out.quill"; }
perl_names_prefix() { (cd "$work/empty" && rename -n 's/^/IMG_/' <"$work/names" >"$work/out.perl"); }
quill_names_number() { "$cli" name --start 0000001 --after --names <"$work/names" >"$work/out.quill"; }
perl_names_number() {
    (cd "$work/empty" &&
        rename -n 'our $n; my $d = sprintf("%07d", ++$n); s/(\.[^.\/]*)?$/$d$1/' <"$work/names" >"$work/out.perl")
}
quill_dry() { "$cli" name --template 'x原文件名' "${list[@]}" >/dev/null; }
perl_dry() { rename -n 's/^/x/' "${list[@]}" >/dev/null; }
# The run records itself as it does for a user, into the work folder rather than the user's state folder.
quill_apply() {
    rm -f "$work/journal"
    "$cli" name --template 'x原文件名' --apply --journal "$work/journal" "${list[@]}" >/dev/null
}
perl_apply() { rename 's/^/x/' "${list[@]}"; }
bare_apply() { "$bare" . x "${list[@]}"; }
mmv_apply() { mmv '*' 'x#1'; }

same_names() {
    # perl prints "rename(old, new)"; both must give the same new names.
    cmp -s <(sed -e 's/^rename(.*, \(.*\))$/\1/' "$work/out.perl") "$work/out.quill" ||
        echo "  (the two tools gave different names)"
}

echo "quillmark-cli vs perl rename $(rename --version | awk '{print $NF}'), tmpfs, median of $runs runs"
echo "--names on $names names: template IMG_原文件名  vs  rename -n 's/^/IMG_/'"
measure "quillmark-cli --names" "$names" nothing quill_names_prefix
measure "rename -n (reads stdin)" "$names" nothing perl_names_prefix
same_names
echo "--names on $names names: number after the base name, width 7"
measure "quillmark-cli --names --start" "$names" nothing quill_names_number
measure "rename -n sprintf" "$names" nothing perl_names_number
same_names
echo "dry run on $files files: template x原文件名  vs  rename -n 's/^/x/'"
fresh_files
measure "quillmark-cli (dry run)" "$files" nothing quill_dry
measure "rename -n" "$files" nothing perl_dry
echo "--apply on $files files (fresh files before each run)"
measure "quillmark-cli --apply" "$files" fresh_files quill_apply
[ "$(find . -name 'x*' | wc -l)" -eq "$files" ] || echo "  (quillmark-cli did not rename every file)"
measure "rename" "$files" fresh_files perl_apply
[ "$(find . -name 'x*' | wc -l)" -eq "$files" ] || echo "  (rename did not rename every file)"
if command -v mmv >/dev/null; then
    measure "mmv" "$files" fresh_files mmv_apply
    [ "$(find . -name 'x*' | wc -l)" -eq "$files" ] || echo "  (mmv did not rename every file)"
fi
measure "bare renameat2 loop (the limit)" "$files" fresh_files bare_apply
[ "$(find . -name 'x*' | wc -l)" -eq "$files" ] || echo "  (the loop did not rename every file)"
