#!/usr/bin/env bash
# The validator must check the bundle it is given even when a copy of the plug-in with the
# same URI is installed where LV2 hosts look (~/.lv2, LV2_PATH) and would be found first.
#   decoy_bundle_test.sh <validator> <Sorvendal.lv2> <latency reference>
set -euo pipefail
validator="$1" bundle="$(cd "$2" && pwd)" reference="$3"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/.lv2"
cp -r "$bundle" "$scratch/.lv2/"

launcher=()
command -v Xvfb >/dev/null && launcher=("$(dirname "$0")/../support/on-private-display.sh")

set +e
HOME="$scratch" LV2_PATH="$scratch/.lv2" "${launcher[@]}" "$validator" --format LV2 --plugin "$bundle" \
    --reference "$reference" --quick --only identity > "$scratch/log" 2>&1
status=$?
set -e

grep -E "binary loaded from|FAIL|validation" "$scratch/log" || true

if [ $status -ne 0 ] || ! grep -q "binary loaded from: $bundle/" "$scratch/log"; then
    echo "FAIL: with a decoy in ~/.lv2 the validator did not check $bundle alone"
    exit 1
fi
echo "the validator loaded the bundle it was given, not the installed decoy"
