#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for SECONDS (default 30).
# Seeds come from fuzz/seeds/<target>/ (kept in the repo); the growing corpus goes to
# fuzz/corpus-work/ (not kept). A crash, leak or hang fails the script; the input that
# caused it is left in fuzz/corpus-work/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-30}
source tools/deps.sh
orvantis_install_deps clang libclang-rt-14-dev
export QT_QPA_PLATFORM=offscreen
build=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -DORVANTIS_FUZZ=ON -DORVANTIS_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=()
for src in fuzz/fuzz_*.cpp; do targets+=("$(basename "$src" .cpp)"); done
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target "${targets[@]}"
mkdir -p fuzz/corpus-work/artifacts
status=0
for t in "${targets[@]}"; do
    corpus=fuzz/corpus-work/$t
    mkdir -p "$corpus"
    seeds=fuzz/seeds/${t#fuzz_}
    [ -d "$seeds" ] || seeds=
    echo "== $t for ${secs}s"
    if ! "$build/fuzz/$t" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
            -artifact_prefix=fuzz/corpus-work/artifacts/"$t"- -print_final_stats=1 \
            "$corpus" $seeds 2>fuzz/corpus-work/$t.log; then
        echo "$t FAILED:"; tail -n 40 fuzz/corpus-work/$t.log
        status=1
    else
        grep -E 'stat::number_of_executed_units|Done' fuzz/corpus-work/$t.log | tail -n 2 || true
    fi
done
exit $status
