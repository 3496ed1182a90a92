#!/bin/sh
# The window's test run against `orvantis-cli test`, whole process to whole process (start,
# load, test run, report shown, exit), same folder and job, in interleaved rounds.
#   bench/window_vs_cli.sh [ROUNDS] [BUILD_DIR] [FOLDER...]
# Default 5 rounds, build-bench (configured with -DORVANTIS_BENCH=ON), and a folder of 32,767
# copies of tests/fixtures/both.mp3; give corpus folders (e.g. make_real_corpus.py's) instead.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
rounds=${1:-5}
build=${2:-"$here/../build-bench"}
[ $# -gt 2 ] && shift 2 || set --
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ $# -eq 0 ]; then
    album="$work/Nova - Skyline [Arc]"
    mkdir -p "$album"
    python3 - "$here/../tests/fixtures/both.mp3" "$album" 32767 <<'PY'
import shutil, sys
sample, album, files = sys.argv[1], sys.argv[2], int(sys.argv[3])
for i in range(1, files + 1):
    shutil.copyfile(sample, "%s/%05d - Track.mp3" % (album, i))
PY
    set -- "$album"
    # The window checks a folder written in the last two seconds in full on every page; a
    # music folder is not being written as it is tagged.
    sleep 2
fi
export QT_QPA_PLATFORM=offscreen XDG_STATE_HOME="$work/state" XDG_CONFIG_HOME="$work/config"
python3 - "$rounds" "$build" "$@" <<'PY'
import statistics, subprocess, sys, time
rounds, build, folders = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
for folder in folders:
    cmds = {"orvantis-cli test": [build + "/orvantis-cli", "test", "--folder", folder,
                                  "--v1-title", "%filname$pro", "--v2-album", "%folsalb"],
            "window test run": [build + "/bench/window_test_run", folder]}
    subprocess.run(cmds["orvantis-cli test"], capture_output=True)  # warm the page cache
    times = {k: [] for k in cmds}
    for r in range(rounds):
        for name in (list(cmds) if r % 2 == 0 else list(cmds)[::-1]):
            t = time.perf_counter()
            p = subprocess.run(cmds[name], capture_output=True, text=True)
            times[name].append(time.perf_counter() - t)
            if name.startswith("window") and p.returncode != 0:
                sys.exit("window_test_run failed: " + p.stderr[-300:])
    ratios = [w / c for w, c in zip(times["window test run"], times["orvantis-cli test"])]
    print("%s (%d rounds):" % (folder, rounds))
    for name, v in times.items():
        print("  %-18s median %.3f s (%.3f-%.3f)" % (name, statistics.median(v), min(v), max(v)))
    print("  window / CLI per round: median %.2fx (%.2f-%.2f)" % (statistics.median(ratios), min(ratios), max(ratios)))
PY
