#!/usr/bin/env bash
# Installs what is needed, builds everything and runs the whole test suite:
#   1. the Release build: unit tests, the real-time safety test, and the host-level
#      validator on the built VST3 and LV2 bundles;
#   2. the unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer,
#      in a build directory of their own.
# Extra arguments go to the validator (e.g. --quick for a shorter local run).
set -euo pipefail
cd "$(dirname "$0")/.."

validator_args="$*"
jobs="$(nproc 2>/dev/null || echo 2)"
started=$SECONDS
stage_started=$SECONDS

stage() {
    echo
    echo "==== $1 (after $((SECONDS - started)) s)"
    stage_started=$SECONDS
}

stage_done() {
    echo "==== $1 took $((SECONDS - stage_started)) s"
}

stage "installing packages"
scripts/install-deps.sh
stage_done "installing packages"

stage "Release build"
scripts/build.sh -DSORVENDAL_VALIDATOR_ARGS="$validator_args"
stage_done "Release build"

stage "tests on the Release build"
ctest --test-dir build --output-on-failure --timeout 1800 -j "$jobs"
stage_done "tests on the Release build"

stage "unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Release -DSORVENDAL_SANITIZE=ON >/dev/null
cmake --build build-asan --target sorvendal-tests
ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    build-asan/tests/sorvendal-tests --gtest_brief=1
stage_done "sanitizer build and run"

echo
echo "All tests passed in $((SECONDS - started)) s."
