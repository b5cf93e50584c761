#!/usr/bin/env bash
# The demo of scripts/run.sh read as a user would: the simulated reader's markups are fetched and
# attached to their titles in the library.
#   demo_markups_test.sh LUMOCTL LUMOSIM DEMO_LIBRARY_SCRIPT
set -euo pipefail
lumoctl=$1
lumosim=$2
demo_library=$3
work=$(mktemp -d)
sim_pid=
cleanup() {
  [[ -n $sim_pid ]] && kill "$sim_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

demo=$work/demo
"$demo_library" "$demo" "$lumoctl"
settings=(--settings "$demo/settings.ini")
"$lumosim" --flash "$demo/flash" --link "$demo/reader-tty" > "$work/lumosim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do [[ -e $demo/reader-tty ]] && break; sleep 0.1; done

# Opening the library takes in the auto-add folder, as the window does.
"$lumoctl" "${settings[@]}" library categories > /dev/null
"$lumoctl" "${settings[@]}" --port "$demo/reader-tty" device sync --yes > "$work/sync.out"
"$lumoctl" "${settings[@]}" library search --with-markups --json > "$work/found.json"
if ! grep -q '"Emma"' "$work/found.json"; then
  echo "FAIL: Emma has no markups after the sync"
  cat "$work/sync.out" "$work/found.json"
  exit 1
fi
if ! grep -q '2 attached' "$work/sync.out"; then
  echo "FAIL: the sync did not attach Emma's annotations and note"
  cat "$work/sync.out"
  exit 1
fi
