#!/usr/bin/env bash
# Checks the Debian package without installing it on this machine:
#   - lintian on the .deb, failing on any error or warning;
#   - desktop-file-validate on its menu entry;
#   - unpacked into a scratch root (dpkg -x): what goes where, what it depends on, the manual
#     pages render without warnings, the unpacked programs run, and the unpacked plug-ins load:
#     the VST3 and LV2 in the validator, the CLAP in our CLAP host (SORVENDAL_CLAP_TESTS, the
#     sorvendal-clap-tests binary, when set).
#   tests/package/check_package.sh PACKAGE.deb VALIDATOR LATENCY_REFERENCE [validator options]
set -euo pipefail

package="$1" validator="$2" reference="$3"
shift 3

root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$package" "$root"

failures=0
problem() { echo "FAILED: $1"; failures=$((failures + 1)); }

# Debian's own checker: no error, no warning (informational tags are shown, not counted).
# The slow checks (lintian and the two validator runs) run side by side; their output is
# printed whole at the end.
logs="$root.logs"
mkdir -p "$logs"
trap 'rm -rf "$root" "$logs"' EXIT
lintian --fail-on error,warning --display-info --no-tag-display-limit "$package" >"$logs/lintian" 2>&1 &
lintian_run=$!

if desktop-file-validate "$root/usr/share/applications/sorvendal.desktop"; then
    echo "ok: the menu entry is valid"
else
    problem "desktop-file-validate"
fi
grep -q '^Exec=sorvendal$' "$root/usr/share/applications/sorvendal.desktop" || problem "the menu entry does not start /usr/bin/sorvendal"
grep -q '^Categories=AudioVideo;Audio;$' "$root/usr/share/applications/sorvendal.desktop" || problem "the menu entry's categories"

expect() {
    if [ -e "$root/$1" ]; then echo "ok: /$1"; else problem "missing /$1"; fi
}
expect usr/lib/vst3/Sorvendal.vst3/Contents/x86_64-linux/Sorvendal.so
expect usr/lib/lv2/Sorvendal.lv2/manifest.ttl
expect usr/lib/lv2/Sorvendal.lv2/libSorvendal.so
expect usr/lib/clap/Sorvendal.clap
expect usr/bin/sorvendal
expect usr/bin/sorvendal-render
expect usr/share/doc/sorvendal/copyright
expect usr/share/doc/sorvendal/changelog.gz
expect usr/share/doc/sorvendal/Inter-OFL.txt
expect usr/share/doc/sorvendal/NotoSansMono-OFL.txt
expect usr/share/man/man1/sorvendal.1.gz
expect usr/share/man/man1/sorvendal-render.1.gz
expect usr/share/applications/sorvendal.desktop
for size in 48 128 256; do
    icon="usr/share/icons/hicolor/${size}x${size}/apps/sorvendal.png"
    expect "$icon"
    [ -e "$root/$icon" ] && [ "$(identify -format '%wx%h' "$root/$icon")" = "${size}x${size}" ] || problem "$icon is not ${size}x${size}"
done

# The copyright file is machine-readable and names every part.
head -n 1 "$root/usr/share/doc/sorvendal/copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    || problem "copyright is not in the machine-readable format"
for license in GPL-3+ GPL-3 GPL-2+ ISC Expat OFL-1.1; do
    grep -q "^License: $license$" "$root/usr/share/doc/sorvendal/copyright" || problem "copyright lacks the $license text"
done

# The manual pages render cleanly, and the renderer's names every option its --help shows.
for page in sorvendal sorvendal-render; do
    warnings="$(man --warnings -l "$root/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)"
    [ -z "$warnings" ] && echo "ok: man $page renders without warnings" || problem "man $page: $warnings"
done
rendered="$(MANWIDTH=200 man -l "$root/usr/share/man/man1/sorvendal-render.1.gz" 2>/dev/null)"
for option in $("$root/usr/bin/sorvendal-render" --help | grep -oE '^  (-[a-z], )?--[a-z-]+' | grep -oE -- '--[a-z-]+'); do
    grep -q -- "$option" <<< "$rendered" || problem "the manual page lacks $option"
done

depends="$(dpkg-deb -f "$package" Depends)"
for library in libasound2 libfreetype6 libstdc++6; do
    case "$depends" in
        *"$library"*) echo "ok: depends on $library" ;;
        *) problem "no dependency on $library" ;;
    esac
done

"$root/usr/bin/sorvendal-render" --version >/dev/null || problem "the unpacked renderer does not run"

validator_runs=()
for format in VST3 LV2; do
    bundle="$root/usr/lib/vst3/Sorvendal.vst3"
    [ "$format" = LV2 ] && bundle="$root/usr/lib/lv2/Sorvendal.lv2"
    "$(dirname "$0")/../support/on-private-display.sh" "$validator" --format "$format" --plugin "$bundle" \
        --reference "$reference" "$@" >"$logs/$format" 2>&1 &
    validator_runs+=($!)
done

if [ -n "${SORVENDAL_CLAP_TESTS:-}" ]; then
    if "$SORVENDAL_CLAP_TESTS" "$root/usr/lib/clap/Sorvendal.clap" --gtest_brief=1; then
        echo "ok: the unpacked CLAP passes our CLAP host"
    else
        problem "the unpacked CLAP in our CLAP host"
    fi
else
    echo "the unpacked CLAP SKIPPED: SORVENDAL_CLAP_TESTS not set"
fi

cat "$logs/lintian"
if wait "$lintian_run"; then
    echo "ok: lintian reports no error and no warning"
else
    problem "lintian"
fi

for index in 0 1; do
    format=VST3
    [ "$index" = 1 ] && format=LV2
    if wait "${validator_runs[$index]}"; then
        tail -n 2 "$logs/$format"
        echo "ok: the unpacked $format passes the validator"
    else
        cat "$logs/$format"
        problem "the unpacked $format in the validator"
    fi
done

[ "$failures" -eq 0 ] && echo "The package is complete." || { echo "$failures problem(s) with the package"; exit 1; }
