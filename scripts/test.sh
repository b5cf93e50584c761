#!/usr/bin/env bash
# Builds everything and runs every test: the ordinary build and its tests (corpus replays of the
# fuzz targets among them); then, with clang, the whole suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer with a short fuzzing run of every fuzz target, and the tests of the
# parts that run threads under ThreadSanitizer.
#   scripts/test.sh          all of it
#   scripts/test.sh --quick  the ordinary build and its tests alone
set -euo pipefail
cd "$(dirname "$0")/.."

sanitizers=1
[[ "${1:-}" == "--quick" ]] && sanitizers=0

scripts/deps.sh
jobs=$(nproc)
started=$SECONDS

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 600

if [[ $sanitizers -eq 1 ]]; then
  export LSAN_OPTIONS="suppressions=$PWD/testing/lsan_suppressions.txt:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1"

  CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE= -DLUMO_SANITIZE=address
  cmake --build build-asan -j "$jobs"
  ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 900
  scripts/fuzz.sh build-asan "${LUMO_FUZZ_SECONDS:-5}"

  CC=clang CXX=clang++ cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE= -DLUMO_SANITIZE=thread \
    -DLUMO_BUILD_UI=OFF
  cmake --build build-tsan -j "$jobs" --target lumolink_engine_tests lumotransfers_tests \
    lumotransfers_e2e_tests lumosettings_tests lumoonline_server_tests
  ctest --test-dir build-tsan --output-on-failure -j "$jobs" --timeout 900 -L threads
fi
echo "all tests passed in $(( (SECONDS - started) / 60 )) min $(( (SECONDS - started) % 60 )) s"
