#!/usr/bin/env bash
# Builds lumoshelf and runs it on a demo library of its own: a simulated reader on a
# pseudo-terminal as COM1, a handful of demo editions in the library's auto-add folder, a
# reference update server on the loopback with one newer reader software package, and a settings
# file beside them, so the user's own library is never touched. Without a display the same demo
# runs through lumoctl.
#   scripts/run.sh            build, then run the demo
#   LUMOSHELF_DEMO_DIR=DIR    keep the demo somewhere else (default build/demo)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build build -j "$(nproc)"

demo=$(realpath -m "${LUMOSHELF_DEMO_DIR:-build/demo}")
library=$demo/library
settings=$demo/settings.ini
reader_tty=$demo/reader-tty
lumoctl=build/lumoctl/lumoctl
lumosim=build/lumosim/lumosim
lumoserver=build/lumoserver/lumoserver
export LUMOSHELF_SETTINGS=$settings

scripts/demo_library.sh "$demo" "$lumoctl"

pids=()
trap 'for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done' EXIT

# The update server listens on a free loopback port, which becomes the server in use.
"$lumoserver" --packages "$demo/packages" > "$demo/lumoserver.out" 2>&1 &
pids+=($!)
server_url=
for _ in $(seq 50); do
  server_url=$(head -n 1 "$demo/lumoserver.out" | sed -n 's/^lumoserver on //p')
  [[ -n $server_url ]] && break
  sleep 0.1
done
if [[ -n $server_url ]]; then
  "$lumoctl" --settings "$settings" online server --url "$server_url" --no-proxy > /dev/null
  echo "Update server on $server_url"
else
  echo "lumoserver did not start; Reader > Software Update has no server in the demo"
fi

# The simulated reader answers on a pseudo-terminal that COM1 points at.
sim_pid=
if [[ -x $lumosim ]]; then
  rm -f "$reader_tty"
  "$lumosim" --flash "$demo/flash" --link "$reader_tty" > "$demo/lumosim.out" 2>&1 &
  sim_pid=$!
  pids+=("$sim_pid")
  for _ in $(seq 50); do [[ -e $reader_tty ]] && break; sleep 0.1; done
  echo "Simulated reader on $(readlink "$reader_tty" || echo "$reader_tty") as COM1"
else
  echo "lumosim is not built; the demo runs without a reader"
fi

if [[ -n ${DISPLAY:-} || -n ${WAYLAND_DISPLAY:-} ]]; then
  echo "Starting lumoshelf on the demo library in $library"
  build/lumoshelf/ui/lumoshelf
else
  echo "No display found (neither DISPLAY nor WAYLAND_DISPLAY is set): running the demo through lumoctl."
  # Opening the library takes in the auto-add folder, as the window does.
  "$lumoctl" --settings "$settings" library categories
  if [[ -n $sim_pid ]]; then
    reader=("$lumoctl" --settings "$settings" --port "$reader_tty")
    "${reader[@]}" device info || echo "lumoctl device info failed"
    "${reader[@]}" device titles || echo "lumoctl device titles failed"
    "${reader[@]}" device sync --yes || echo "lumoctl device sync failed"
    if [[ -n $server_url ]]; then
      "${reader[@]}" online update || echo "lumoctl online update failed"
    fi
  fi
  "$lumoctl" --settings "$settings" library list
fi
