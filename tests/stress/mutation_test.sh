#!/usr/bin/env bash
# Damages N (default 3000) well-formed tags at random and runs every job kind and undo
# over them; prints the counts. Set ORVANTIS_MUTATION_SEED to repeat a sequence.
#   tests/stress/mutation_test.sh [N]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD:-build}
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j4 --target test_stress orvantis-cli >/dev/null
export ORVANTIS_MUTATIONS=${1:-3000} QT_QPA_PLATFORM=offscreen
exec "$build/tests/test_stress" --gtest_filter='TagMutation.*'
