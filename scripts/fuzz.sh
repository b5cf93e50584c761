#!/usr/bin/env bash
# Runs every fuzz target of a LUMO_FUZZ build for a few seconds, starting from its corpus, with a
# memory limit: no process may grow past 1 GiB, and no single allocation past 256 MiB or the
# tighter limit that a target sets beside its own options.
#   scripts/fuzz.sh BUILD_DIR SECONDS
set -euo pipefail
build=${1:?build directory}
seconds=${2:-5}

shopt -s nullglob
lists=("$build"/fuzzers-*.txt)
if [[ ${#lists[@]} -eq 0 ]]; then
  echo "no fuzz targets in $build"
  exit 0
fi

passed=0
failed=0
for list in "${lists[@]}"; do
  read -r binary corpus options < "$list"
  name=$(basename "$binary")
  work=$(mktemp -d)
  cp -r "$corpus"/. "$work"/ 2>/dev/null || true
  echo "fuzzing $name for ${seconds}s"
  # shellcheck disable=SC2086  # the target's own options, one word each
  if "$binary" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=1024 \
       -malloc_limit_mb=256 $options -print_final_stats=1 "$work" > "$build/$name.fuzz.log" 2>&1; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    tail -n 60 "$build/$name.fuzz.log"
  fi
  rm -rf "$work"
done
echo "fuzz: $passed passed, $failed failed"
[[ $failed -eq 0 ]]
