#!/bin/sh
# The window's test run against `orvantis-cli test` on the same folder and job, each timed
# from the start of its process to its end.
#   bench/window_vs_cli.sh [FILES] [BUILD_DIR]   (default 32767 files, build-bench with -DORVANTIS_BENCH=ON)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
files=${1:-32767}
build=${2:-"$here/../build-bench"}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
album="$work/Nova - Skyline [Arc]"
mkdir -p "$album"
python3 - "$here/../tests/fixtures/both.mp3" "$album" "$files" <<'PY'
import shutil, sys
sample, album, files = sys.argv[1], sys.argv[2], int(sys.argv[3])
for i in range(1, files + 1):
    shutil.copyfile(sample, "%s/%05d - Track.mp3" % (album, i))
PY
export QT_QPA_PLATFORM=offscreen XDG_STATE_HOME="$work/state" XDG_CONFIG_HOME="$work/config"
# Warm the page cache, then one timed run each.
"$build/orvantis-cli" list --folder "$album" >/dev/null
start=$(date +%s%N)
"$build/orvantis-cli" test --folder "$album" --v1-title '%filname$pro' --v2-album '%folsalb' >/dev/null 2>&1 || true
end=$(date +%s%N)
echo "orvantis-cli test of $files files: $(( (end - start) / 1000000 )) ms"
start=$(date +%s%N)
"$build/bench/window_test_run" "$album"
end=$(date +%s%N)
echo "window test of $files files, whole process: $(( (end - start) / 1000000 )) ms"
