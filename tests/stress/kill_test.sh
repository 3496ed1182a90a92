#!/usr/bin/env bash
# Kills real runs at random moments, N times (default 300), over a library of FILES
# (default 300) MP3 files, and checks every file and the undo after each kill.
#   tests/stress/kill_test.sh [N] [FILES]
# Set ORVANTIS_KILL_SEED to repeat a failing sequence (the seed is printed on failure).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD:-build-stress}
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j4 --target test_stress orvantis-cli >/dev/null
export ORVANTIS_KILLS=${1:-300} ORVANTIS_KILL_FILES=${2:-300} QT_QPA_PLATFORM=offscreen
exec "$build/tests/test_stress" --gtest_filter='KillTest.*'
