#!/bin/bash
# Renaming 32,767 files from their tags: the test run that shows the new names, the real
# run (a job that changes no tag, so the time is the names' own: the check pass, the
# journal and the renames), its undo, and the same moves as `mv` in a shell loop.
#
#   bench/rename_bench.sh [BUILD_DIR]     (default build)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-"$here/../build"}
cli="$build/orvantis-cli"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_STATE_HOME="$work/state"
templ='%{artist}/%{album}/%{track} %{title}'
job=(--v1 skip --v2 skip --rename "$templ")

python3 "$here/make_corpus.py" "$work/c" --small 32767 --per-folder 100 --all-tagged >/dev/null
cp -a "$work/c" "$work/mv"

seconds() { local s=$(date +%s.%N); "$@" >/dev/null 2>"$work/err" || { cat "$work/err"; exit 1; }; echo "$(date +%s.%N) - $s" | bc; }

echo "test run with names:   $(seconds "$cli" test --folder "$work/c" "${job[@]}") s"
# The moves for the shell loop, from the test run's JSON (old and new path).
"$cli" test --folder "$work/mv" "${job[@]}" --json 2>/dev/null | python3 -c '
import json, sys
for line in sys.stdin:
    o = json.loads(line)
    print(o["path"] + "\t" + o["new_path"])' > "$work/moves.tsv"
echo "run (rename only):     $(seconds "$cli" run --yes --journal "$work/j.jsonl" --folder "$work/c" "${job[@]}") s"
grep -c '"type":"move"' "$work/j.jsonl" | sed 's/^/journaled moves:       /'
echo "journal size:          $(stat -c %s "$work/j.jsonl") bytes"
echo "undo:                  $(seconds "$cli" undo "$work/j.jsonl") s"
loop() {
    local last=
    while IFS=$'\t' read -r from to; do
        dir=${to%/*}
        [ "$dir" = "$last" ] || { mkdir -p "$dir"; last=$dir; }
        mv -n "$from" "$to"
    done < "$work/moves.tsv"
}
echo "mv in a shell loop:    $(seconds loop) s"
