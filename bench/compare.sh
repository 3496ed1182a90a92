#!/usr/bin/env bash
# Builds the CLI and the comparison programs, makes the corpora (2,000 small and 200 files
# of about 5 MB, and 32,767 small ones) and prints one table of the standard job's times:
# orvantis-cli beside the bare TagLib loop, the I/O floor and the peers that are installed
# (mutagen, eyeD3, kid3-cli, id3v2).
#   bench/compare.sh [RUNS] [WORKDIR]     RUNS defaults to 5; WORKDIR to /tmp/orvantis-bench
# Extra options go to bench/compare.py (e.g. --no-huge, --slow-runs 2).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
work=${2:-/tmp/orvantis-bench}
shift $(( $# > 2 ? 2 : $# ))
build=${BUILD:-build-stress}
cmake -S . -B "$build" -DORVANTIS_BENCH=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j4 --target orvantis-cli bare_taglib_loop io_floor >/dev/null
exec /usr/bin/python3 bench/compare.py --build "$build" --work "$work" --runs "$runs" "$@"
