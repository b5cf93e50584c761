#!/usr/bin/env bash
# Builds everything and runs every test: the ordinary build and its tests (corpus replays of the
# fuzz targets among them); then, with clang, the whole suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer with a short fuzzing run of every fuzz target, and the tests of the
# parts that run threads under ThreadSanitizer.
#   scripts/test.sh                all of it
#   scripts/test.sh --quick        the ordinary build and its tests alone
#   scripts/test.sh --night-sweep  the long fault sweep alone (every errno, short writes), after
#                                  the ordinary build
#
# The tests spend most of their time waiting on simulated readers, servers and time-outs, so the
# sanitizer builds are compiled at a lower priority while the ordinary tests run, and the fuzzing
# runs while the sanitizer tests do. Each test log is printed whole when its run ends.
set -euo pipefail
cd "$(dirname "$0")/.."

sanitizers=1
[[ "${1:-}" == "--quick" ]] && sanitizers=0
if [[ "${1:-}" == "--night-sweep" ]]; then
  scripts/deps.sh
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build build -j "$(nproc)" --target fault_sweep
  exec build/testing/sweeps/fault_sweep --night
fi

scripts/deps.sh
jobs=$(nproc)
started=$SECONDS
logs=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$logs"' EXIT

# run_tests NAME CTEST_ARGS...: starts a test run in the background; finish_tests NAME waits for
# it, prints its log and fails when it failed.
declare -A runs
run_tests() {
  local name=$1
  shift
  ctest --output-on-failure -j "$jobs" "$@" > "$logs/$name.log" 2>&1 &
  runs[$name]=$!
}
finish_tests() {
  local name=$1 status=0
  wait "${runs[$name]}" || status=$?
  cat "$logs/$name.log"
  if [[ $status -ne 0 ]]; then
    echo "the $name tests failed"
    exit "$status"
  fi
}

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
run_tests ordinary --test-dir build --timeout 600

if [[ $sanitizers -eq 1 ]]; then
  export LSAN_OPTIONS="suppressions=$PWD/testing/lsan_suppressions.txt:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1"

  CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE= -DLUMO_SANITIZE=address
  CC=clang CXX=clang++ cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE= -DLUMO_SANITIZE=thread \
    -DLUMO_BUILD_UI=OFF
  nice -n 10 cmake --build build-asan -j "$jobs"
  nice -n 10 cmake --build build-tsan -j "$jobs" --target lumolink_engine_tests lumotransfers_tests \
    lumotransfers_e2e_tests lumosettings_tests lumoonline_server_tests lumolibrary_book_tests
fi
finish_tests ordinary
# Per operation of the fault sweep: the points swept and whether all held.
grep -h '^fault sweep: ' build/Testing/Temporary/LastTest.log || true

if [[ $sanitizers -eq 1 ]]; then
  # The link at 9,600 and 2,400 bit/s is paced in real time and takes minutes whatever the
  # build; the ordinary pass runs it, the sanitizer pass the faster speeds of the same test.
  # The fault sweep runs each operation hundreds of times under ptrace: the ordinary pass only.
  run_tests address --test-dir build-asan --timeout 900 \
    -E 'LinkAtEverySpeedTest\..*/At(9600|2400) |^fault_sweep\.'
  nice -n 10 scripts/fuzz.sh build-asan "${LUMO_FUZZ_SECONDS:-5}"
  finish_tests address

  ctest --test-dir build-tsan --output-on-failure -j "$jobs" --timeout 900 -L threads
fi
echo "all tests passed in $(( (SECONDS - started) / 60 )) min $(( (SECONDS - started) % 60 )) s"
