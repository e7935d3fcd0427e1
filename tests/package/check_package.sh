#!/usr/bin/env bash
# Checks the Debian package without installing it: unpacks it into a temporary folder, checks
# what goes where and what it depends on, and loads the unpacked VST3 and LV2 in the validator.
#   tests/package/check_package.sh PACKAGE.deb VALIDATOR LATENCY_REFERENCE [validator options]
set -euo pipefail

package="$1" validator="$2" reference="$3"
shift 3

root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$package" "$root"

failures=0
expect() {
    if [ -e "$root/$1" ]; then echo "ok: /$1"; else echo "MISSING: /$1"; failures=$((failures + 1)); fi
}
expect usr/lib/vst3/Sorvendal.vst3/Contents/x86_64-linux/Sorvendal.so
expect usr/lib/lv2/Sorvendal.lv2/manifest.ttl
expect usr/lib/lv2/Sorvendal.lv2/libSorvendal.so
expect usr/lib/clap/Sorvendal.clap
expect usr/bin/Sorvendal
expect usr/bin/sorvendal-render
expect usr/share/doc/sorvendal/LICENSE

depends="$(dpkg-deb -f "$package" Depends)"
for library in libasound2 libfreetype6 libstdc++6; do
    case "$depends" in
        *"$library"*) echo "ok: depends on $library" ;;
        *) echo "MISSING dependency: $library"; failures=$((failures + 1)) ;;
    esac
done

"$root/usr/bin/sorvendal-render" --version >/dev/null || { echo "the unpacked renderer does not run"; failures=$((failures + 1)); }

for format in VST3 LV2; do
    bundle="$root/usr/lib/vst3/Sorvendal.vst3"
    [ "$format" = LV2 ] && bundle="$root/usr/lib/lv2/Sorvendal.lv2"
    if xvfb-run -a -s "-screen 0 1280x1024x24" "$validator" --format "$format" --plugin "$bundle" \
            --reference "$reference" "$@"; then
        echo "ok: the unpacked $format passes the validator"
    else
        echo "FAILED: the unpacked $format in the validator"
        failures=$((failures + 1))
    fi
done

[ "$failures" -eq 0 ] && echo "The package is complete." || { echo "$failures problem(s) with the package"; exit 1; }
