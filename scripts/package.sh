#!/usr/bin/env bash
# Builds the plug-in and the renderer and writes the Debian package
# out/sorvendal_<version>_amd64.deb (VST3 in /usr/lib/vst3, LV2 in /usr/lib/lv2, CLAP in /usr/lib/clap, the Standalone
# as sorvendal and sorvendal-render in /usr/bin, their manual pages, the menu entry and its icons).
# Install it with: sudo apt install ./out/sorvendal_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir="${SORVENDAL_BUILD_DIR:-build}"
scripts/build.sh Sorvendal_All Sorvendal_CLAP sorvendal-render sorvendal-package-docs

mkdir -p out
cpack --config "$build_dir/CPackConfig.cmake" -B "$build_dir/package" >/dev/null
package="$(ls -t "$build_dir"/package/sorvendal_*_*.deb | head -n 1)"

# CPack gives any package with a shared object under /usr/lib maintainer scripts that run
# ldconfig; the .clap in /usr/lib/clap is a plug-in, not a library on the linker's path, so the
# package goes without them (the menu and icon caches are updated by dpkg triggers).
unpacked="$(mktemp -d)"
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -R "$package" "$unpacked"
rm -f "$unpacked/DEBIAN/postinst" "$unpacked/DEBIAN/postrm"
dpkg-deb --root-owner-group -b "$unpacked" "$package" >/dev/null
cp "$package" out/
echo "out/$(basename "$package")"
