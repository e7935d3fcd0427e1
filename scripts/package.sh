#!/usr/bin/env bash
# Builds the plug-in and the renderer and writes the Debian package
# out/sorvendal_<version>_amd64.deb (VST3 in /usr/lib/vst3, LV2 in /usr/lib/lv2, CLAP in /usr/lib/clap, the Standalone
# and sorvendal-render in /usr/bin). Install it with: sudo apt install ./out/sorvendal_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir="${SORVENDAL_BUILD_DIR:-build}"
scripts/build.sh Sorvendal_All Sorvendal_CLAP sorvendal-render

mkdir -p out
cpack --config "$build_dir/CPackConfig.cmake" -B "$build_dir/package" >/dev/null
package="$(ls -t "$build_dir"/package/sorvendal_*_*.deb | head -n 1)"
cp "$package" out/
echo "out/$(basename "$package")"
