#!/bin/sh
# Packages the benchmarks need beyond the build's (tools/deps.sh): Google Benchmark for
# bench_*.cpp, lame and ImageMagick for the realistic corpus (make_real_corpus.py), mutagen
# as the main peer. eyeD3, kid3-cli and id3v2 are timed when installed; pass --peers to
# install them too.
set -eu
pkgs="libbenchmark-dev lame imagemagick python3-mutagen"
if [ "${1:-}" = "--peers" ]; then
    pkgs="$pkgs eyed3 kid3-cli id3v2"
fi
missing=
for p in $pkgs; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
    apt-get install -y --no-install-recommends $missing
fi
