#!/usr/bin/env bash
# Builds the CLI and the comparison programs, makes the corpora (synthetic: 2,000 small files,
# the same without ID3v2 tags, 200 files of about 5 MB with and without ID3v2 tags, 32,767
# small files; realistic, from make_real_corpus.py: a 2,000-file mix, 200 files of 5 MB that
# must grow, 32,767 files, one file with a 100 MB cover) and prints tables of the standard
# job's times and peak memory: orvantis-cli beside the bare TagLib loop, the I/O floors and
# the peers that are installed (mutagen, eyeD3, kid3-cli, id3v2). bench/setup.sh installs
# what the corpora need.
# Every round runs every variant once, in rotating order; the tables give medians of the
# per-round ratios (see compare.py for why).
#   bench/compare.sh [ROUNDS] [WORKDIR]   ROUNDS defaults to 7; WORKDIR to /tmp/orvantis-bench
# Extra options go to bench/compare.py (e.g. --no-huge, --large-runs 3, --corpora small).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-7}
work=${2:-/tmp/orvantis-bench}
shift $(( $# > 2 ? 2 : $# ))
build=${BUILD:-build-stress}
cmake -S . -B "$build" -DORVANTIS_BENCH=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j3 --target orvantis-cli bare_taglib_loop io_floor >/dev/null
exec /usr/bin/python3 bench/compare.py --build "$build" --work "$work" --runs "$runs" "$@"
