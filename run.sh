#!/usr/bin/env bash
# Builds Orvantis and starts the wizard; arguments are passed on to it.
set -euo pipefail
cd "$(dirname "$0")"
source tools/deps.sh
orvantis_install_deps
cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target orvantis orvantis-cli
exec ./build/orvantis "$@"
