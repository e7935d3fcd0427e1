#!/usr/bin/env bash
# Configures and builds into build/ (Release).
#   scripts/build.sh [-DOPTION=VALUE ...] [TARGET ...]
# Options go to the configure step; with no target, everything is built.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir="${SORVENDAL_BUILD_DIR:-build}"
options=()
targets=()
for argument in "$@"; do
    case "$argument" in
        -D*) options+=("$argument") ;;
        *) targets+=(--target "$argument") ;;
    esac
done

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "${options[@]}" >/dev/null
cmake --build "$build_dir" "${targets[@]}"
