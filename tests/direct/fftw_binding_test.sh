#!/usr/bin/env bash
# Loads the plug-in into a host that links the system's shared FFTW and has used it already,
# as DAWs do. The plug-in's FFT calls must stay inside its own binary: no dynamic binding from
# the plug-in to the host's libfftw3f (the loader's own account, LD_DEBUG=bindings), none of
# its own symbols bound elsewhere (the host checks its relocations with dladdr), and its output
# must equal its output in a host without FFTW.
# Usage: fftw_binding_test.sh PLAIN-HOST FFTW-HOST VST3|LV2 BUNDLE
set -uo pipefail

plain="$1" with_fftw="$2" format="$3" bundle="$4"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0

"$plain" render "$format" "$bundle" "$work/plain.raw" || failed=1
LD_DEBUG=bindings LD_DEBUG_OUTPUT="$work/bindings" "$with_fftw" render "$format" "$bundle" "$work/fftw.raw" || failed=1

log="$(cat "$work"/bindings.* 2>/dev/null)"
to_host_fftw="$(grep -E "binding file .*Sorvendal[^ ]* \[[0-9]+\] to .*libfftw3f" <<<"$log" | sed 's/^ *[0-9]*: *//' | sort -u)"
into_plugin="$(grep -E "binding file [^ ]* \[[0-9]+\] to .*Sorvendal" <<<"$log" | grep -vE "binding file [^ ]*Sorvendal" \
    | grep -vE "'(GetPluginFactory|ModuleEntry|ModuleExit|lv2_descriptor|lv2ui_descriptor)'" | sed 's/^ *[0-9]*: *//' | sort -u)"

echo "$format: $(grep -c "binding file" <<<"$log") bindings in the loader's log, $(grep -c . <<<"$to_host_fftw") from the plug-in to the host's FFTW, $(grep -c . <<<"$into_plugin") from other objects into the plug-in's internals"
if [ -n "$to_host_fftw" ]; then
    echo "FAIL: the plug-in's FFT calls bind to the host's FFTW:"
    head -n 8 <<<"$to_host_fftw"
    failed=1
fi
if [ -n "$into_plugin" ]; then
    echo "FAIL: other objects bind to the plug-in's internals:"
    head -n 8 <<<"$into_plugin"
    failed=1
fi

if cmp -s "$work/plain.raw" "$work/fftw.raw" && [ -s "$work/plain.raw" ]; then
    echo "$format: output identical with and without the host's FFTW ($(stat -c %s "$work/plain.raw") bytes)"
else
    echo "FAIL: the output differs with the host's FFTW loaded"
    failed=1
fi
exit $failed
