#!/usr/bin/env bash
# Starts Quarvel under xvfb-run in a prefix of its own, waits for its window,
# and checks that the screenshot it took is a PNG of a plausible size.
set -euo pipefail
program=$1
shot=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
rm -f "$shot"
ZARN_PREFIX="$prefix" QT_QPA_PLATFORM=xcb timeout 90 \
  xvfb-run -a -s "-screen 0 1024x768x24" "$program" --screenshot "$shot"
[ -s "$shot" ] || { echo "no screenshot"; exit 1; }
magic=$(head -c 8 "$shot" | od -An -tx1 | tr -d ' \n')
[ "$magic" = "89504e470d0a1a0a" ] || { echo "not a PNG: $magic"; exit 1; }
size=$(stat -c %s "$shot")
[ "$size" -gt 2000 ] || { echo "screenshot too small: $size bytes"; exit 1; }
echo "screenshot $shot: $size bytes"
