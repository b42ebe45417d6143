#!/usr/bin/env bash
# with_hooks.sh HOOKS-LIBRARY PROGRAM [ARGUMENT...]: runs the program with the
# hooks library preloaded. A sanitized build's library needs the ASan run time,
# which must come first of all libraries: it is preloaded before.
set -eu
lib=$1
shift
[ -f "$lib" ] || { echo "with_hooks.sh: no hooks library $lib (the quarvel_hooks target builds it)" >&2; exit 2; }
preload=$lib
asan=$(ldd "$lib" | awk '$1 ~ /^libasan\.so/ { print $3 }')
[ -n "$asan" ] && preload="$asan $lib"
LD_PRELOAD="$preload${LD_PRELOAD:+ $LD_PRELOAD}" exec "$@"
