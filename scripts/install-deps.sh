#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the tools need. Safe to re-run.
set -euo pipefail

packages=(
    build-essential clang cmake ninja-build pkg-config ccache git
    juce-modules-source juce-tools
    libfftw3-dev libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libgl1-mesa-dev
    libgtest-dev googletest libbenchmark-dev libclang-rt-19-dev
    fonts-inter fonts-noto-mono
    sox xvfb xauth xdotool imagemagick jalv jackd2 lilv-utils liblilv-dev
    python3 python3-numpy python3-scipy python3-pil
    lintian help2man desktop-file-utils
)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
