#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what lands where.
#   check_install.sh CMAKE BUILDDIR
set -euo pipefail
cmake=$1
build=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$cmake" --install "$build" --prefix "$prefix" >/dev/null

expected=(
    bin/orvantis
    bin/orvantis-cli
    share/orvantis/KVORTA10.htm
    share/applications/org.kelvora.Orvantis.desktop
    share/metainfo/org.kelvora.Orvantis.metainfo.xml
    share/icons/hicolor/scalable/apps/orvantis.svg
    share/man/man1/orvantis.1.gz
    share/man/man1/orvantis-cli.1.gz
    share/bash-completion/completions/orvantis-cli
    share/doc/orvantis/copyright
    share/doc/orvantis/changelog.gz
)
for size in 16 22 24 32 48 64 128 256; do
    expected+=("share/icons/hicolor/${size}x${size}/apps/orvantis.png")
done
for path in "${expected[@]}"; do
    [ -f "$prefix/$path" ] || fail "$path was not installed"
done
# Nothing beside the programs in bin/ (the help document used to land there).
extra=$(ls "$prefix/bin" | grep -v -x -e orvantis -e orvantis-cli || true)
[ -z "$extra" ] || fail "unexpected files in bin/: $extra"
# Each icon is the size its folder says.
if command -v file >/dev/null; then
    for size in 16 48 256; do
        file "$prefix/share/icons/hicolor/${size}x${size}/apps/orvantis.png" | grep -q "$size x $size" \
            || fail "the ${size}x${size} icon has another size"
    done
fi
echo "layout: ${#expected[@]} files in place"

# The installed programs run from the prefix.
[ "$("$prefix/bin/orvantis-cli" --version)" = "orvantis-cli 1.0.99" ] || fail "orvantis-cli --version"
[ "$("$prefix/bin/orvantis" --version)" = "orvantis 1.0.99" ] || fail "orvantis --version"
zcat "$prefix/share/man/man1/orvantis-cli.1.gz" | grep -q '^\.TH ORVANTIS-CLI 1' || fail "orvantis-cli.1.gz is not the man page"
grep -q '^complete -F _orvantis_cli orvantis-cli$' "$prefix/share/bash-completion/completions/orvantis-cli" \
    || fail "the completion does not register itself"
grep -q 'GPL-3.0' "$prefix/share/doc/orvantis/copyright" || fail "copyright names no licence"
grep -q '<project_license>GPL-3.0-or-later</project_license>' "$prefix/share/metainfo/org.kelvora.Orvantis.metainfo.xml" \
    || fail "the metainfo names no licence"

# "Open with" offers the program for folders, MP3 files and playlists, and hands it every
# selected item.
desktop="$prefix/share/applications/org.kelvora.Orvantis.desktop"
for mime in inode/directory audio/mpeg audio/x-mpegurl; do
    grep -q "^MimeType=.*$mime;" "$desktop" || fail "the desktop entry does not offer $mime"
done
grep -q '^Exec=orvantis %F$' "$desktop" || fail "the desktop entry does not pass every selected item"

if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$prefix/share/applications/org.kelvora.Orvantis.desktop" || fail "desktop-file-validate"
    echo "desktop-file-validate: ok"
else
    echo "desktop-file-validate not installed (desktop-file-utils): skipped"
fi
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$prefix/share/metainfo/org.kelvora.Orvantis.metainfo.xml" || fail "appstreamcli validate"
else
    echo "appstreamcli not installed (appstream): skipped"
fi
