#!/usr/bin/env bash
# Installs the Debian packages the project needs, once; quiet when all are there.
# Usage: scripts/setup.sh [fuzz]   (fuzz: also clang and its sanitizer and libFuzzer runtime)
set -euo pipefail

packages=(cmake g++ ninja-build qt6-base-dev qt6-serialport-dev qt6-tools-dev qt6-l10n-tools libgtest-dev libgmock-dev libbenchmark-dev
    libcanberra-dev sound-theme-freedesktop xvfb xauth fonts-ipafont-gothic imagemagick poppler-utils
    librsvg2-bin groff-base dpkg-dev desktop-file-utils appstream lintian)
[[ ${1:-} != fuzz ]] || packages+=(clang-14 libclang-rt-14-dev)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    sudo=""
    [[ $(id -u) -eq 0 ]] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
