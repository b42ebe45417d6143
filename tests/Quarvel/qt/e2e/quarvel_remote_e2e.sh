#!/usr/bin/env bash
# Quarvel of a prefix whose Kestrin serves a SQL Server database (on this
# machine, or through the Zarn MORL service of another one), as a user starts
# it on a virtual X server: File > New from a module, Add Equipment from the
# personalization devices Kestrin lists, Save. A screenshot is
# kept and checked after each step; the saved configuration must hold the
# equipment named.
#   quarvel_remote_e2e.sh BUILD SCREEN-TOOL OUT-DIR PREFIX EQUIPMENT
set -euo pipefail
build=$1
screen=$2
out=$3
prefix=$4
equipment=$5
work=$(mktemp -d)
home=$work/home
mkdir -p "$home" "$out"
rm -f "$out"/*.png
xvfb=
quarvel=
cleanup() {
  [ -n "$quarvel" ] && kill "$quarvel" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
. "$(dirname "$0")/drive.sh"
fail() {
  echo "FAIL: $*"
  [ -n "${DISPLAY:-}" ] && "$screen" grab "$out/failure.png" 2>/dev/null && echo "the screen is kept in $out/failure.png"
  exit 1
}

start_display
# A user's environment; a sanitized build's run-time options pass through.
user() {
  env -i PATH="$PATH" HOME="$home" DISPLAY="$DISPLAY" ZARN_PREFIX="$prefix" \
    ${ASAN_OPTIONS:+"ASAN_OPTIONS=$ASAN_OPTIONS"} ${LSAN_OPTIONS:+"LSAN_OPTIONS=$LSAN_OPTIONS"} \
    ${UBSAN_OPTIONS:+"UBSAN_OPTIONS=$UBSAN_OPTIONS"} "$@"
}
reg() { user "$build/bin/reg" "$@"; }

# The module goes where the setup puts application modules, as make run does.
bindir=$(reg query 'HKLM\SOFTWARE\Vantrell\Zarn' /v BinDir | sed -n 's/^ *BinDir *REG_[A-Z_]* *//p')
appdir=$prefix/drive_c/$(printf '%s' "${bindir:3}" | tr '\\' /)/Application
[ -d "$appdir" ] || fail "the setup made no application folder $appdir"
cp "$build/modules/AppVersion10.dll" "$appdir/RemoteLegacy.dll"

app='Zarn Application Configuration Utility'
user "$build/bin/Quarvel" >"$work/quarvel.log" 2>&1 &
quarvel=$!
main=$(window "$app - Device Catalog") || fail "the main window never showed"
shot started "$app - Device Catalog"

focus "$main"
keys ctrl+n
window "Select Zarn Application" >/dev/null || fail "File > New showed no file dialog"
enter_path "Select Zarn Application" "$appdir/RemoteLegacy.dll" || fail "the file dialog did not take $appdir/RemoteLegacy.dll"
window "$app" >/dev/null || fail "no word about the version-1 module"
keys Return
main=$(window "$app - RemoteLegacy") || fail "no window of the new configuration RemoteLegacy"
shot new "$app - RemoteLegacy"

# The dialog lists what Kestrin answers; its first name is chosen.
focus "$main"
keys alt+o e
window "Add Equipment" >/dev/null || fail "Operations > Add Equipment showed no dialog"
shot add-equipment-dialog "Add Equipment"
keys Return
gone "Add Equipment"
shot add-equipment "$app - RemoteLegacy"

focus "$main"
keys ctrl+s
saved() { reg query 'HKLM\SOFTWARE\Vantrell\Zarn\AppConfig\RemoteLegacy' /s 2>/dev/null | grep -q "$equipment"; }
until_true saved || fail "Save stored no configuration RemoteLegacy with the equipment $equipment"
shot saved "$app - RemoteLegacy"
reg query 'HKLM\SOFTWARE\Vantrell\Zarn\AppConfig\RemoteLegacy' /s >"$work/saved.txt" \
  || fail "Save stored no configuration RemoteLegacy"
grep -q "$equipment" "$work/saved.txt" || { cat "$work/saved.txt"; fail "the saved configuration has no equipment $equipment"; }

focus "$main"
keys alt+f x
until_true eval '! kill -0 "$quarvel" 2>/dev/null' || fail "File > Exit did not end the program"
wait "$quarvel" || fail "the program returned $?"
quarvel=
echo "Quarvel's Add Equipment from Kestrin's devices: passed"
