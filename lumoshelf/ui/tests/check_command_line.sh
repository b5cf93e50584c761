#!/usr/bin/env bash
# Qt's own options work beside ours: the help and the version need no display, --help-all lists
# Qt's options too, and -style, -reverse and -platform are taken by Qt, not refused as unknown.
set -euo pipefail
program=$1
fail() { echo "FAIL: $*" >&2; exit 1; }

help=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --help 2>/dev/null) ||
  fail "--help without a display"
grep -qF 'Usage: lumoshelf [options] [FILE]' <<< "$help" || fail "--help: no usage line"
grep -qF -- '--help-all' <<< "$help" || fail "--help does not offer --help-all"
grep -qF -- '--reverse' <<< "$help" && fail "--help lists Qt's options"

all=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --help-all 2>/dev/null) ||
  fail "--help-all without a display"
for wanted in 'Usage: lumoshelf' 'edition (.lx)' '--platform <platformName' '--reverse'; do
  grep -qF -- "$wanted" <<< "$all" || fail "--help-all lacks: $wanted"
done

version=$("$program" -platform offscreen -style Fusion -reverse --version 2>/dev/null) ||
  fail "-style, -reverse and -platform refused beside --version"
grep -qx 'lumoshelf .*' <<< "$version" || fail "no version line: $version"

# An option of neither is still refused, by its name alone, before any window opens.
set +e
refused=$("$program" -platform offscreen -style Fusion -reverse --no-such-option 2>&1 >/dev/null)
status=$?
set -e
[[ $status -eq 2 ]] || fail "unknown option: exit status $status"
grep -qF "Unknown option 'no-such-option'." <<< "$refused" || fail "unknown option: $refused"
grep -qiE 'style|reverse|platform' <<< "$refused" && fail "Qt's options reported: $refused"
echo "command line: ok"
