#!/usr/bin/env bash
# Installs what is needed, builds everything and runs the whole test suite:
#   1. the Release build, and our sources through Clang's front end (Apple's compiler); unit
#      tests (also linked on the framework's FFT, the engine that ships on Apple platforms), the
#      real-time safety test, the host-level validator on the built VST3 and
#      LV2 bundles, the LV2 bundle in jalv, and the public VST 3 validator and pluginval (when
#      ../shared/tools/validators exists); then the Debian package, unpacked and validated;
#   2. the unit tests and a shorter validator run again under AddressSanitizer and
#      UndefinedBehaviorSanitizer (on the LV2), then under ThreadSanitizer (on the VST3), each
#      in a build directory of its own (build-asan, build-tsan).
# Extra arguments go to the validator (e.g. --quick for a shorter local run).
set -euo pipefail
cd "$(dirname "$0")/.."

validator_args="$*"
jobs="$(nproc 2>/dev/null || echo 2)"
# The host-level tests spend about half their time waiting (for the editor's timer, the host's
# messages, a virtual display), so test stages run more processes than there are cores.
test_jobs=$((2 * jobs))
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

# Runs the commands given (one string each), at most $test_jobs at a time, longest first by the
# caller's order; each one's output is printed whole once all have ended, so concurrent runs
# never interleave. Fails when any of them failed, and says which.
run_concurrently() {
    local directory status=0 index=0 command
    directory="$(mktemp -d)"
    for command in "$@"; do
        while [ "$(jobs -rp | wc -l)" -ge "$test_jobs" ]; do
            wait -n || true
        done
        ( set +e; eval "$command" >"$directory/$index.log" 2>&1; echo $? >"$directory/$index.status" ) &
        index=$((index + 1))
    done
    wait
    index=0
    for command in "$@"; do
        echo "---- $command"
        cat "$directory/$index.log"
        if [ "$(cat "$directory/$index.status")" != 0 ]; then
            echo "---- FAILED: $command"
            status=1
        fi
        index=$((index + 1))
    done
    rm -rf "$directory"
    return $status
}

# One of a build's unit-test shards. Three shards beside one validator run keep both cores
# busy to the end: with two, the shard holding the longest tests ran on alone.
unit_test_shards=3
unit_tests_shard() {
    local binary="$1" shard="$2"
    GTEST_TOTAL_SHARDS=$unit_test_shards GTEST_SHARD_INDEX="$shard" "$binary" --gtest_brief=1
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

# Apple builds compile with Clang only: our sources must pass its front end too.
run_stage "Clang's front end on our sources" scripts/clang-syntax-check.py build

run_stage "tests on the Release build" \
    ctest --test-dir build --output-on-failure --timeout 1800 -j "$test_jobs"

# Steinberg's VST 3 validator and pluginval, when their prebuilt copies are next to the project.
run_stage "public validators on the VST3" scripts/public-validators.sh build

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

# The unit tests and the bundles, built with a sanitizer into a directory of their own.
sanitizer_build() {
    local directory="$1" sanitizer="$2"
    shift 2
    cmake -S . -B "$directory" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSORVENDAL_SANITIZE="$sanitizer" >/dev/null &&
    cmake --build "$directory" --target "$@"
}

# The Release validator runs the sanitised bundles, the sanitizer's runtime loaded ahead of it:
# only the bundles' code is under test, so the framework's hosting code is not compiled and
# instrumented once more (and the host runs at its own speed). Errors inside the plug-in and
# its wrappers under hostile input are caught; --quick keeps it short.
sanitised_validator() {
    local directory="$1" runtime="$2" format="$3" bundle
    bundle="$directory/Sorvendal_artefacts/Release/VST3/Sorvendal.vst3"
    [ "$format" = LV2 ] && bundle="$directory/Sorvendal_artefacts/Release/LV2/Sorvendal.lv2"
    tests/support/on-private-display.sh env LD_PRELOAD="$(gcc -print-file-name="$runtime")" \
        build/tests/host/sorvendal-validator_artefacts/Release/sorvendal-validator \
        --format "$format" --plugin "$bundle" --reference build/tests/host/sorvendal-latency-reference \
        --quick $validator_args
}

# Each sanitizer runs the validator on one format, so each format's wrapper runs under one of
# them: AddressSanitizer on the LV2 (our port bridge passes the host's port buffers along),
# ThreadSanitizer on the VST3 (whose host calls come from more threads).
run_stage "AddressSanitizer and UndefinedBehaviorSanitizer build" \
    sanitizer_build build-asan ON sorvendal-tests Sorvendal_LV2

export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# X, fontconfig and the plug-in module loader keep allocations for the process's lifetime:
# leaks are checked on the unit tests, not in the validator.
asan_unit_options="abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1"
asan_validator_options="abort_on_error=1:detect_leaks=0"
run_stage "unit tests and validator under the sanitizers" run_concurrently \
    "ASAN_OPTIONS=$asan_validator_options sanitised_validator build-asan libasan.so LV2" \
    "ASAN_OPTIONS=$asan_unit_options unit_tests_shard build-asan/tests/sorvendal-tests 0" \
    "ASAN_OPTIONS=$asan_unit_options unit_tests_shard build-asan/tests/sorvendal-tests 1" \
    "ASAN_OPTIONS=$asan_unit_options unit_tests_shard build-asan/tests/sorvendal-tests 2"

# ThreadSanitizer: the unit tests and the validator (whose editor stage runs audio, parameter
# changes and the editor's timer at once); suppressions cover only races inside the
# framework's own code, each explained in the file.
run_stage "ThreadSanitizer build" sanitizer_build build-tsan thread sorvendal-tests Sorvendal_VST3

export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp"

run_stage "unit tests and validator under ThreadSanitizer" run_concurrently \
    "sanitised_validator build-tsan libtsan.so VST3" \
    "unit_tests_shard build-tsan/tests/sorvendal-tests 0" \
    "unit_tests_shard build-tsan/tests/sorvendal-tests 1" \
    "unit_tests_shard build-tsan/tests/sorvendal-tests 2"

echo
if [ ${#failed_stages[@]} -gt 0 ]; then
    echo "FAILED after $((SECONDS - started)) s: ${failed_stages[*]}"
    exit 1
fi

echo "All tests passed in $((SECONDS - started)) s."
