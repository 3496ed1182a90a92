#!/usr/bin/env bash
# Runs the packaging script as the README tells a packager to: builds the Debian package
# in BUILDDIR and checks it. Exits 77 (skipped) where the Debian tools are missing.
#   check_deb.sh SOURCEDIR BUILDDIR
set -u
for tool in cpack dpkg-deb dpkg-shlibdeps file; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool is not installed (dpkg-dev, file and cmake provide them)"
        exit 77
    fi
done
# A second build beside the tests': a few jobs, so the machine stays usable.
ORVANTIS_JOBS=${ORVANTIS_JOBS:-3} exec bash "$1/tools/build-deb.sh" "$2"
