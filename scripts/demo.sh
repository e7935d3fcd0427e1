#!/usr/bin/env bash
# Installs what is needed, builds the plug-in and the renderer, and renders the built-in demo
# through the plug-in. (scripts/test.sh builds the rest: tests, validator, benchmarks.)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/build.sh Sorvendal_All sorvendal-render

out_dir="${1:-out/demo}"
mkdir -p "$out_dir"
build/tools/sorvendal-render --demo --out-dir "$out_dir" \
    --report "$out_dir/report.json" --snapshot "$out_dir/editor.png"
echo "Demo written to $(cd "$out_dir" && pwd): dry and processed WAV, report.json, editor.png"
