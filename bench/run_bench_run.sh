#!/bin/sh
# The run's benchmarks: a corpus of 2,000 small tagged files for bench_run (test run and
# real run against bare TagLib loops, template expansion share, report model), the
# share of template expansion in a test run counted in instructions, and the peak memory
# of a CLI test run over 32767 files.
#
#   bench/run_bench_run.sh [BUILD_DIR]     (default build-bench, configured with -DORVANTIS_BENCH=ON)
#
# The share in instructions is repeatable where wall time on a busy machine is not:
# callgrind counts one test run of the usual job (BM_TestRun), and the share is the
# inclusive count of BuildNewRecord (every template of the file, applied and stored)
# over that of ProcessRun. Skipped when valgrind is not installed.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-"$here/../build-bench"}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 "$here/make_corpus.py" "$work/c2000" --small 2000 >/dev/null
ORVANTIS_CORPUS="$work/c2000" "$build/bench/bench_run"

if command -v valgrind >/dev/null && command -v callgrind_annotate >/dev/null; then
    ORVANTIS_CORPUS="$work/c2000" valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" \
        "$build/bench/bench_run" --benchmark_filter='BM_TestRun/0/' >/dev/null 2>&1
    callgrind_annotate --inclusive=yes "$work/cg.out" 2>/dev/null | awk '
        /orv::ProcessRun\(/     { gsub(",", "", $1); run = $1 }
        /orv::BuildNewRecord\(/ { gsub(",", "", $1); build = $1 }
        /orv::ReadTagRecord\(/  { gsub(",", "", $1); read = $1 }
        END {
            if (run > 0)
                printf "instructions: ProcessRun %d, ReadTagRecord %.1f%%, BuildNewRecord (template expansion) %.2f%%\n",
                       run, 100 * read / run, 100 * build / run
        }'
fi

python3 "$here/make_corpus.py" "$work/c32767" --small 32767 --per-folder 100 >/dev/null
for json in "" "--json"; do
    /usr/bin/time -v "$build/orvantis-cli" test --folder "$work/c32767" \
        --v2-title '%filname$pro' --v1-artist %folsart $json >/dev/null 2>"$work/time.txt" || true
    echo "test run over 32767 files ${json:-(report tree)}:"
    grep -E 'Maximum resident|Elapsed' "$work/time.txt"
done
