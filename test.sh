#!/usr/bin/env bash
# Builds Orvantis and runs every test headless.
#   ./test.sh             normal build (build/)
#   ./test.sh --sanitize  AddressSanitizer + UndefinedBehaviorSanitizer build (build-asan/)
set -euo pipefail
cd "$(dirname "$0")"
source tools/deps.sh
orvantis_install_deps
# A real X server with a window manager for the window's input and painting tests
# (app_under_x); dpkg-dev and file for the package test (package_deb); mutagen as a second
# reader of the tags we write.
orvantis_install_optional xvfb openbox x11-utils xdotool wmctrl dpkg-dev file python3-mutagen

build=build
flags=()
if [ "${1:-}" = "--sanitize" ]; then
    build=build-asan
    flags+=(-DORVANTIS_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
    shift
fi

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B "$build" "${flags[@]}" >/dev/null
cmake --build "$build" -j "$jobs"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tools/lsan.supp}
cd "$build"
ctest --output-on-failure -j "$jobs" "$@"
