#!/usr/bin/env bash
# Installs what is missing, builds in Release and runs every test, one timed stage after another.
# Exits non-zero as soon as a stage fails. Extra arguments go to CMake for the Release build.
set -euo pipefail

# shellcheck source-path=SCRIPTDIR source=common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
morvaneDependencies=(build test)
# CI also installs other vendors' LV2 plug-ins, so that every run proves the host tests hold beside them.
if [[ ${CI:-} == true ]]; then
    morvaneDependencies+=(workstation)
fi
morvaneRunAsInvokingUser "$0" "$@"

stageTimes=()
currentStage=""
stageStart=0

printStageTimes ()
{
    echo
    echo "Stage times:"
    local line
    for line in "${stageTimes[@]}"; do
        echo "    $line"
    done
}

reportFailure ()
{
    local status=$?
    if [[ $status -ne 0 && -n $currentStage ]]; then
        stageTimes+=("$(printf '%-28s FAILED after %d s' "$currentStage" $((SECONDS - stageStart)))")
        printStageTimes
    fi
}
trap reportFailure EXIT

runStage ()
{
    currentStage=$1
    shift
    stageStart=$SECONDS
    echo
    echo "==> $currentStage"
    "$@"
    stageTimes+=("$(printf '%-28s %d s' "$currentStage" $((SECONDS - stageStart)))")
    echo "<== $currentStage: $((SECONDS - stageStart)) s"
    currentStage=""
}

buildRelease ()
{
    morvaneConfigure "$morvaneBuildDir" "$@"
    cmake --build "$morvaneBuildDir"
}

# Usage: runSuite <build folder>
runSuite ()
{
    # Tests that open windows get a private X server, so CI and a desktop session behave alike;
    # the timeout turns a hung test into a failure well inside CI's time limit. Every test program
    # is a client of that server for a moment: by default the server resets whenever its last client
    # leaves, and drops a client that connects just then.
    xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
        ctest --test-dir "$1" --output-on-failure --no-tests=error --timeout 300 \
              -j "${CTEST_PARALLEL_LEVEL:-$(nproc)}"
}

runTests ()
{
    runSuite "$morvaneBuildDir"
}

juce8BuildDir=${MORVANE_JUCE8_BUILD_DIR:-$morvaneRoot/build-juce8}

buildAndTestWithJuce8 ()
{
    if [[ -z ${MORVANE_JUCE8_DIR:-} ]]; then
        echo "Skipped: MORVANE_JUCE8_DIR is not set; point it at a JUCE 8 source tree to build and test against JUCE 8."
        return
    fi
    local juceDir
    juceDir=$(cd "$MORVANE_JUCE8_DIR" && pwd)
    morvaneConfigure "$juce8BuildDir" "-DMORVANE_JUCE_DIR=$juceDir"
    cmake --build "$juce8BuildDir"
    runSuite "$juce8BuildDir"
}

tsanBuildDir=${MORVANE_TSAN_BUILD_DIR:-$morvaneRoot/build-tsan}

buildThreadSanitizer ()
{
    # Only the stress program and the shared code it links; line tables give the race reports their lines
    # at a fraction of the build time of full debug info.
    morvaneConfigure "$tsanBuildDir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVANE_SANITIZE=thread \
        "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
    cmake --build "$tsanBuildDir" --target morvane_stress_tests
}

runStressUnderThreadSanitizer ()
{
    # The stress program keeps an editor open, and JUCE's components reach for an X server (":0" without DISPLAY).
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" \
        xvfb-run -a -s "-screen 0 1280x1024x24" "$tsanBuildDir/morvane_stress_tests"
}

asanBuildDir=${MORVANE_ASAN_BUILD_DIR:-$morvaneRoot/build-asan}

buildAddressSanitizer ()
{
    # One clang build serves the plug-in, every test program and the state fuzzer; Debug turns on JUCE's leak detector.
    # Line tables are all the sanitizers' reports need.
    morvaneConfigure "$asanBuildDir" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_C_FLAGS_DEBUG=-gline-tables-only -DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only \
        -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_MODULE_LINKER_FLAGS=-fuse-ld=lld \
        "-DMORVANE_SANITIZE=address;undefined" -DMORVANE_BUILD_FUZZER=ON
    cmake --build "$asanBuildDir"
}

runWithAddressSanitizer ()
{
    ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:halt_on_error=1 ${ASAN_OPTIONS:-}" \
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1 ${UBSAN_OPTIONS:-}" \
        "$@"
}

runTestsUnderAddressSanitizer ()
{
    runWithAddressSanitizer runSuite "$asanBuildDir"
}

fuzzState ()
{
    # The fuzzer grows a scratch copy of the seed corpus, so the repository stays clean; findings are kept in the
    # build folder. Closing the fuzzed program's stderr silences JUCE's debug assertions, not libFuzzer or the sanitizers.
    # Restoring refuses state text beyond 2 KB before parsing, so inputs twice that long are room enough.
    local corpus status=0
    corpus=$(mktemp -d)
    cp "$morvaneRoot"/tests/fuzz/corpus/* "$corpus"
    runWithAddressSanitizer "$asanBuildDir/morvane_state_fuzzer" -max_total_time="${MORVANE_FUZZ_SECONDS:-60}" \
        -max_len=4096 -timeout=10 -close_fd_mask=2 -print_final_stats=1 -artifact_prefix="$asanBuildDir/fuzz-" \
        "$corpus" || status=$?
    rm -rf "$corpus"
    return $status
}

# Each stage is a function above; a new stage is one more line here.
runStage "Dependencies" morvaneInstallDependencies
runStage "Release build" buildRelease "$@"
runStage "Tests" runTests
runStage "JUCE 8 build and tests" buildAndTestWithJuce8
runStage "ThreadSanitizer build" buildThreadSanitizer
runStage "Stress under ThreadSanitizer" runStressUnderThreadSanitizer
runStage "AddressSanitizer build" buildAddressSanitizer
runStage "Tests under AddressSanitizer" runTestsUnderAddressSanitizer
runStage "State fuzzing" fuzzState

printStageTimes
