#!/usr/bin/env bash
# Installs the Debian packages the build needs, when any is missing.
# Sourced by run.sh and test.sh; extra package names may be passed as arguments.
# The packages of the arguments that are not installed, one a line.
orvantis_missing_packages() {
    local p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || echo "$p"
    done
}

orvantis_install_deps() {
    local missing
    mapfile -t missing < <(orvantis_missing_packages qt6-base-dev libtag1-dev libgtest-dev cmake g++ make \
        pkg-config "$@")
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing packages: ${missing[*]}" >&2
        echo "Install them first, as root:" >&2
        echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
        return 1
    fi
    echo "Installing: ${missing[*]}" >&2
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq && apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# Packages that only widen what is checked: installed when missing and running as root;
# otherwise the tests that need them skip themselves. Never fails.
orvantis_install_optional() {
    local missing
    mapfile -t missing < <(orvantis_missing_packages "$@")
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Not installed (the tests that need them are skipped): ${missing[*]}" >&2
        return 0
    fi
    echo "Installing: ${missing[*]}" >&2
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null \
        || { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null; } \
        || echo "Could not install: ${missing[*]} (the tests that need them are skipped)" >&2
    return 0
}
