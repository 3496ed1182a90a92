#!/usr/bin/env bash
# Takes a screenshot of every wizard page with sample files, under a virtual X display.
#   tools/screenshots.sh [OUTDIR]     (default: build/screenshots)
# Then a whole job on ORVANTIS_RUN_FILES copies of a sample (default 5000; 0 skips it),
# with the screen grabbed during the runs and the time of each step printed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=${1:-$root/build/screenshots}
build=${ORVANTIS_BUILD:-$root/build}

source tools/deps.sh
orvantis_install_deps xvfb xauth

cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target orvantis orvantis-screenshots

# A small music collection in "Artist - Album [Label]" folders, copied from the test fixtures.
samples=$(mktemp -d)
trap 'rm -rf "$samples"' EXIT
fx=$root/tests/fixtures
mkdir -p "$samples/Nova - Skyline [Arc Records]" "$samples/The Hollow Pines - Lanterns [Fieldnote]"
cp "$fx/both.mp3"        "$samples/Nova - Skyline [Arc Records]/01 - Morning Light.mp3"
cp "$fx/v23only.mp3"     "$samples/Nova - Skyline [Arc Records]/02 - City of Glass.mp3"
cp "$fx/v1only.mp3"      "$samples/Nova - Skyline [Arc Records]/03 - Low Tide.mp3"
cp "$fx/extraframes.mp3" "$samples/The Hollow Pines - Lanterns [Fieldnote]/01 - Northbound.mp3"
cp "$fx/notag.mp3"       "$samples/The Hollow Pines - Lanterns [Fieldnote]/02 - Ember.mp3"

mkdir -p "$out"
export XDG_CONFIG_HOME=$samples/config
export XDG_STATE_HOME=$samples/state
# Every page in a light and a dark palette, at scale 1 and 2; the timed job runs once.
runs=${ORVANTIS_RUN_FILES:-5000}
for palette in light dark; do
    for scale in 1 2; do
        ORVANTIS_PALETTE=$palette QT_SCALE_FACTOR=$scale \
            xvfb-run -a -s "-screen 0 2048x1536x24 -dpi 96" "$build/orvantis-screenshots" "$out/$palette-$scale" "$samples" "$runs"
        runs=0
    done
done
echo "Screenshots in $out/{light,dark}-{1,2}"
