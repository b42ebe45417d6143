#!/usr/bin/env bash
# The main job: Quarvel on the prefix (a fresh one is laid out on first use).
set -euo pipefail
build=${1:-build}
export ZARN_PREFIX=${ZARN_PREFIX:-${XDG_DATA_HOME:-$HOME/.local/share}/zarn/prefix}
mkdir -p "$ZARN_PREFIX"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "no display: running under xvfb-run" >&2
  exec xvfb-run -a "$build/bin/Quarvel" "$@"
fi
exec "$build/bin/Quarvel" "$@"
