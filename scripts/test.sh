#!/usr/bin/env bash
# Installs what is needed, builds everything and runs the whole test suite:
#   1. the Release build: unit tests, the real-time safety test, the host-level
#      validator on the built VST3 and LV2 bundles, the LV2 bundle in jalv, and the public
#      VST 3 validator and pluginval (when ../shared/tools/validators exists); the unit tests
#      again on the framework's FFT instead of FFTW (build-no-fftw); then the Debian package,
#      unpacked and validated;
#   2. the unit tests and a shorter validator run again under AddressSanitizer and
#      UndefinedBehaviorSanitizer, then under ThreadSanitizer, each in a build directory of
#      its own (build-asan, build-tsan).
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

# Every stage runs even after an earlier one failed, so one CI run reports everything.
failed_stages=()

run_stage() {
    local name="$1"
    shift
    stage "$name"
    if "$@"; then
        stage_done "$name"
    else
        echo "==== $name FAILED after $((SECONDS - stage_started)) s"
        failed_stages+=("$name")
    fi
}

case " $validator_args " in
    *" --quick "*)
        echo "--quick: the Release validator runs its shorter set (44.1 and 192 kHz only, shorter"
        echo "automation and sweeps, bad input at 44.1 kHz); every other stage runs as in CI." ;;
esac

stage "installing packages"
scripts/install-deps.sh
stage_done "installing packages"

run_stage "Release build" scripts/build.sh -DSORVENDAL_VALIDATOR_ARGS="$validator_args"

run_stage "tests on the Release build" \
    ctest --test-dir build --output-on-failure --timeout 1800 -j "$jobs"

# Steinberg's VST 3 validator and pluginval, when their prebuilt copies are next to the project.
run_stage "public validators on the VST3" scripts/public-validators.sh build

# The FFT path that ships on macOS (the framework's FFT in place of FFTW), built and unit-tested
# here in a directory of its own. Only the unit tests: on Linux that path runs the framework's
# fallback FFT, which allocates from 32768 points, so the real-time test does not apply to it.
framework_fft_tests() {
    cmake -S . -B build-no-fftw -G Ninja -DCMAKE_BUILD_TYPE=Release -DSORVENDAL_USE_FFTW=OFF -DSORVENDAL_TESTS_ONLY=ON >/dev/null &&
    cmake --build build-no-fftw --target sorvendal-tests &&
    build-no-fftw/tests/sorvendal-tests --gtest_brief=1
}

run_stage "unit tests on the framework's FFT (no FFTW)" framework_fft_tests

# The Debian package: lintian and desktop-file-validate on it, then unpacked into a temporary
# folder (never onto this machine), its manual pages rendered and its plug-ins loaded (the VST3
# and LV2 in the validator, the CLAP in our CLAP host).
package_check() {
    local package
    package="$(scripts/package.sh | tail -n 1)" &&
    SORVENDAL_CLAP_TESTS=build/tests/clap/sorvendal-clap-tests tests/package/check_package.sh "$package" \
        build/tests/host/sorvendal-validator_artefacts/Release/sorvendal-validator \
        build/tests/host/sorvendal-latency-reference --quick
}

run_stage "Debian package" package_check

# The unit tests and the validator, built with a sanitizer into a directory of their own.
# The validator loads sanitised bundles into a sanitised host, so errors inside the plug-in and
# its wrappers under hostile input are caught too; --quick keeps it short.
sanitizer_build() {
    local directory="$1" sanitizer="$2"
    cmake -S . -B "$directory" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSORVENDAL_SANITIZE="$sanitizer" \
          -DSORVENDAL_VALIDATOR_ARGS="--quick $validator_args" >/dev/null &&
    cmake --build "$directory" --target sorvendal-tests sorvendal-validator
}

run_stage "AddressSanitizer and UndefinedBehaviorSanitizer build" sanitizer_build build-asan ON

export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

run_stage "unit tests under the sanitizers" \
    env ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1" \
    build-asan/tests/sorvendal-tests --gtest_brief=1

# X, fontconfig and the plug-in module loader keep allocations for the process's lifetime:
# leaks are checked on the unit tests above, not here.
run_stage "validator under the sanitizers" \
    env ASAN_OPTIONS="abort_on_error=1:detect_leaks=0" \
    ctest --test-dir build-asan -R HostValidator --output-on-failure --timeout 1800 -j "$jobs"

# ThreadSanitizer: the unit tests and the validator (whose editor stage runs audio, parameter
# changes and the editor's timer at once) with instrumented bundles; suppressions cover only
# races inside the framework's own code, each explained in the file.
run_stage "ThreadSanitizer build" sanitizer_build build-tsan thread

export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp"

run_stage "unit tests under ThreadSanitizer" build-tsan/tests/sorvendal-tests --gtest_brief=1

run_stage "validator under ThreadSanitizer" \
    ctest --test-dir build-tsan -R 'HostValidator\.(VST3|LV2)$' --output-on-failure --timeout 1800 -j "$jobs"

echo
if [ ${#failed_stages[@]} -gt 0 ]; then
    echo "FAILED after $((SECONDS - started)) s: ${failed_stages[*]}"
    exit 1
fi

echo "All tests passed in $((SECONDS - started)) s."
