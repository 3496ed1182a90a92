#!/bin/sh
# The run's benchmarks: a corpus of 2,000 small tagged files for bench_run (test run and
# real run against bare TagLib loops, template expansion share, report model), and the
# peak memory of a CLI test run over 32767 files.
#
#   bench/run_bench_run.sh [BUILD_DIR]     (default build-bench, configured with -DORVANTIS_BENCH=ON)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-"$here/../build-bench"}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 "$here/make_corpus.py" "$work/c2000" --small 2000 >/dev/null
ORVANTIS_CORPUS="$work/c2000" "$build/bench/bench_run"

python3 "$here/make_corpus.py" "$work/c32767" --small 32767 --per-folder 100 >/dev/null
for json in "" "--json"; do
    /usr/bin/time -v "$build/orvantis-cli" test --folder "$work/c32767" \
        --v2-title '%filname$pro' --v1-artist %folsart $json >/dev/null 2>"$work/time.txt" || true
    echo "test run over 32767 files ${json:-(report tree)}:"
    grep -E 'Maximum resident|Elapsed' "$work/time.txt"
done
