#!/usr/bin/env bash
# Installs the Debian packages Orvanta needs to build, run and test, but only
# those that are missing. Sourced by tools/run.sh and tools/test.sh.
set -euo pipefail

ORVANTA_PACKAGES=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-webengine-dev qt6-svg-dev libqt6svg6
    qt6-l10n-tools qt6-tools-dev qt6-translations-l10n
    libpcre2-dev libicu-dev libxxhash-dev
    python3 xvfb xauth fonts-noto-cjk openssl
    file dpkg-dev lintian appstream desktop-file-utils help2man
)

orvanta_missing_packages() {
    local package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed'; then
            printf '%s\n' "$package"
        fi
    done
}

orvanta_install_missing() {
    local missing
    mapfile -t missing < <(orvanta_missing_packages "$@")
    [ "${#missing[@]}" -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "These Debian packages are missing: ${missing[*]}" >&2
        echo "Run this command as root, or install them with apt-get first." >&2
        return 1
    fi
    echo "Installing the missing Debian packages: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

orvanta_install_missing "${ORVANTA_PACKAGES[@]}"
