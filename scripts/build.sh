#!/usr/bin/env bash
# Configures and builds the plug-in, the tools and the tests into build/ (Release).
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir="${SORVENDAL_BUILD_DIR:-build}"
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build "$build_dir"
