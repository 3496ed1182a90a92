#!/usr/bin/env bash
# Builds the Debian package with cpack and checks it:
#   - dpkg-deb -c shows the installed layout (programs, help document, icons, desktop
#     entry, AppStream metadata, man pages, completion, copyright);
#   - the package's dependencies came from the linked shared libraries;
#   - lintian, when installed, reports no error;
#   - unpacked into a temporary root, orvantis-cli --version and a small test job work.
#   tools/build-deb.sh [BUILDDIR]      (default: build-deb; ORVANTIS_JOBS: build jobs)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-$root/build-deb}

source tools/deps.sh
orvantis_install_deps dpkg-dev file

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANTIS_TESTS=OFF >/dev/null
cmake --build "$build" -j "${ORVANTIS_JOBS:-$(nproc 2>/dev/null || echo 2)}"
(cd "$build" && rm -f ./*.deb && cpack -G DEB >/dev/null)
deb=$(ls "$build"/orvantis_*.deb)
echo "package: $deb"

fail() { echo "FAIL: $*" >&2; exit 1; }

# The layout.
listing=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for path in \
    ./usr/bin/orvantis \
    ./usr/bin/orvantis-cli \
    ./usr/share/orvantis/KVORTA10.htm \
    ./usr/share/icons/hicolor/16x16/apps/orvantis.png \
    ./usr/share/icons/hicolor/48x48/apps/orvantis.png \
    ./usr/share/icons/hicolor/256x256/apps/orvantis.png \
    ./usr/share/icons/hicolor/scalable/apps/orvantis.svg \
    ./usr/share/applications/org.kelvora.Orvantis.desktop \
    ./usr/share/metainfo/org.kelvora.Orvantis.metainfo.xml \
    ./usr/share/man/man1/orvantis.1.gz \
    ./usr/share/man/man1/orvantis-cli.1.gz \
    ./usr/share/bash-completion/completions/orvantis-cli \
    ./usr/share/doc/orvantis/copyright \
    ./usr/share/doc/orvantis/changelog.gz; do
    grep -qxF "$path" <<<"$listing" || fail "$path is not in the package"
done
echo "layout: ok ($(grep -c -v '/$' <<<"$listing") files)"

# Dependencies from dpkg-shlibdeps: the Qt and TagLib libraries the programs link. What
# is loaded only at run time (the platform plugins) is recommended.
depends=$(dpkg-deb -f "$deb" Depends)
recommends=$(dpkg-deb -f "$deb" Recommends)
echo "depends: $depends"
echo "recommends: $recommends"
for lib in libqt6core6 libqt6widgets6 libtag1v5; do
    grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib"
done
for pkg in qt6-qpa-plugins; do
    grep -q "$pkg" <<<"$recommends" || fail "Recommends lacks $pkg"
done

if command -v lintian >/dev/null; then
    # Errors fail the check; warnings are printed for the record.
    out=$(lintian --tag-display-limit 0 "$deb" 2>&1 || true)
    [ -n "$out" ] && echo "$out"
    grep -q '^E:' <<<"$out" && fail "lintian reports errors"
    echo "lintian: no error"
else
    echo "lintian: not installed, skipped (apt-get install lintian)"
fi

# Unpacked into a temporary root, the programs run from there.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
dpkg -x "$deb" "$tmp/root"
cli=$tmp/root/usr/bin/orvantis-cli
version=$("$cli" --version)
[ "$version" = "orvantis-cli 1.0.99" ] || fail "orvantis-cli --version said: $version"
[ "$("$tmp/root/usr/bin/orvantis" --version)" = "orvantis 1.0.99" ] || fail "orvantis --version"
echo "version: $version"

mkdir -p "$tmp/music/Nova - Skyline [Arc Records]"
cp tests/fixtures/both.mp3 "$tmp/music/Nova - Skyline [Arc Records]/01 - Morning Light.mp3"
cp tests/fixtures/notag.mp3 "$tmp/music/Nova - Skyline [Arc Records]/02 - Low Tide.mp3"
before=$(md5sum "$tmp"/music/*/*.mp3)
report=$("$cli" test --folder "$tmp/music" --v2-title '%filname' --v2-artist '%folsart' --v2-track '%posfol' --json)
[ "$(wc -l <<<"$report")" -eq 2 ] || fail "the test job did not report two files: $report"
grep -q '"v2artist":"Nova"' <<<"$report" || fail "the test job's new artist is not Nova: $report"
[ "$(md5sum "$tmp"/music/*/*.mp3)" = "$before" ] || fail "the test job changed a file"
echo "test job: ok (2 files, nothing written)"
echo "package checked: $deb"
