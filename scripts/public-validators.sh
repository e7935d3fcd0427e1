#!/usr/bin/env bash
# Runs the two public plug-in validators on the built VST3 when their prebuilt copies sit in
# ../shared/tools/validators (relative to the repository root), and says so when they do not:
#   - Steinberg's VST 3 validator in extensive mode: no test may fail;
#   - pluginval at strictness 10: it must report SUCCESS.
#   scripts/public-validators.sh [build directory]
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
tools="$(cd "$root/.." && pwd)/shared/tools/validators"
build="${1:-$root/build}"
bundle="$build/Sorvendal_artefacts/Release/VST3/Sorvendal.vst3"

if [ ! -d "$tools" ]; then
    echo "public validators SKIPPED: no $tools (get them from the VST 3 SDK and pluginval releases)"
    exit 0
fi

if [ ! -d "$bundle" ]; then
    echo "FAIL: no VST3 bundle at $bundle (build first)"
    exit 1
fi

logs="$(mktemp -d)"
trap 'rm -rf "$logs"' EXIT
failed=0

"$tools/vst3-validator" -e "$bundle" > "$logs/vst3.log" 2>&1
status=$?
result="$(grep -E '^Result:' "$logs/vst3.log" | tail -1)"
echo "VST 3 validator (extensive): ${result:-no result line} (exit $status)"

if [ $status -ne 0 ] || ! echo "$result" | grep -q ", 0 tests failed"; then
    grep -B3 -E 'ERROR|Failed\]' "$logs/vst3.log" | head -40
    failed=1
fi

launcher=()
command -v xvfb-run >/dev/null && launcher=(xvfb-run -a)
"${launcher[@]}" "$tools/pluginval" --strictness-level 10 --validate-in-process --timeout-ms 600000 \
    --output-dir "$logs/pluginval" --validate "$bundle" > "$logs/pluginval.log" 2>&1
status=$?
verdict="$(grep -E '^(SUCCESS|FAILURE)' "$logs/pluginval.log" | tail -1)"
echo "pluginval (strictness 10): ${verdict:-no verdict} (exit $status)"

if [ $status -ne 0 ] || [ "$verdict" != "SUCCESS" ]; then
    grep -E -i -A5 '!!!|fail' "$logs/pluginval.log" | head -60
    failed=1
fi

exit $failed
