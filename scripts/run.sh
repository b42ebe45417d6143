#!/usr/bin/env bash
# The main job: Quarvel on the prefix. A fresh prefix is first installed by
# the setup host with the full setup of the Access edition (the embedded
# default: SQLite, no server), so Quarvel shows what an installation made.
set -euo pipefail
build=${1:-build}
[ $# -gt 0 ] && shift # the rest goes to Quarvel, which takes no file arguments
here=$(cd "$(dirname "$0")/.." && pwd)
export ZARN_PREFIX=${ZARN_PREFIX:-${XDG_DATA_HOME:-$HOME/.local/share}/zarn/prefix}
mkdir -p "$ZARN_PREFIX"
if [ ! -e "$ZARN_PREFIX/.zarnsetup-done" ]; then
  echo "installing Zarn (Access edition) into $ZARN_PREFIX with zarnsetup" >&2
  # Unattended: every box gets its default button, as a silent setup does.
  "$build/bin/zarnsetup" --prefix "$ZARN_PREFIX" --media "$build" --install "$here/setup/access.zss"
  touch "$ZARN_PREFIX/.zarnsetup-done"
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "no display: running under xvfb-run" >&2
  exec xvfb-run -a "$build/bin/Quarvel" "$@"
fi
exec "$build/bin/Quarvel" "$@"
