#!/usr/bin/env bash
# The main job: Quarvel on the prefix. A fresh prefix is first prepared by the
# setup host with the install actions available so far.
set -euo pipefail
build=${1:-build}
[ $# -gt 0 ] && shift # the rest goes to Quarvel, which takes no file arguments
export ZARN_PREFIX=${ZARN_PREFIX:-${XDG_DATA_HOME:-$HOME/.local/share}/zarn/prefix}
mkdir -p "$ZARN_PREFIX"
# The actions the setup runs on a fresh machine (the list grows as actions are built).
setup_actions=(UninstallMultos)
if [ ! -e "$ZARN_PREFIX/.zarnsetup-done" ]; then
  echo "preparing $ZARN_PREFIX with zarnsetup" >&2
  "$build/bin/zarnsetup" --prefix "$ZARN_PREFIX" "${setup_actions[@]}"
  touch "$ZARN_PREFIX/.zarnsetup-done"
fi
# Brantock's class registration, until the setup's service step writes it.
"$build/bin/reg" ADD 'HKCR\CLSID\{D839D228-0EC9-4A0E-AEB0-CCF31FE68F9F}' /ve /d "Brantock Class" /f \
  --prefix "$ZARN_PREFIX" >/dev/null
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "no display: running under xvfb-run" >&2
  exec xvfb-run -a "$build/bin/Quarvel" "$@"
fi
exec "$build/bin/Quarvel" "$@"
