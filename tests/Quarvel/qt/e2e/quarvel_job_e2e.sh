#!/usr/bin/env bash
# The main job as a newcomer does it after `make run`: scripts/run.sh installs
# a fresh prefix with zarnsetup (setup/access.zss) and its samples, then
# starts the real Quarvel with only PATH, HOME, DISPLAY and ZARN_PREFIX, on a
# virtual X server. Keys and clicks then make a configuration from a sample
# module, save, close, open, export, delete and import it. After each step a
# screenshot is kept and checked: the window of the step is there, with its
# title, and drawn; the registry and the files show what the step did.
set -euo pipefail
src=$1
build=$2
screen=$3
out=$4
work=$(mktemp -d)
prefix=$work/prefix
home=$work/home
mkdir -p "$home" "$out"
rm -f "$out"/*.png
xvfb=
quarvel=
# Quarvel, the X server, and the services the install started.
cleanup() {
  [ -n "$quarvel" ] && kill "$quarvel" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  end_prefix_processes "$prefix"
  [ -n "${E2E_KEEP:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT
. "$(dirname "$0")/drive.sh"
fail() {
  echo "FAIL: $*"
  [ -n "${DISPLAY:-}" ] && "$screen" grab "$out/failure.png" 2>/dev/null && echo "the screen is kept in $out/failure.png"
  [ -f "$work/run.log" ] && sed 's/^/  run.sh: /' "$work/run.log"
  exit 1
}

start_display
user() { env -i PATH="$PATH" HOME="$home" DISPLAY="$DISPLAY" ZARN_PREFIX="$prefix" "$@"; }
reg() { user "$build/bin/reg" "$@"; }

app='Zarn Application Configuration Utility'
(cd "$src" && user bash scripts/run.sh "$build" >"$work/run.log" 2>&1) &
quarvel=$!

# Clicks at a point given as fractions of the window's size.
click_at() {
  local id=$1 fx=$2 fy=$3
  eval "$(xdotool getwindowgeometry --shell "$id")"
  xdotool mousemove "$(awk -v x="$X" -v w="$WIDTH" -v f="$fx" 'BEGIN{printf "%d", x + w * f}')" \
    "$(awk -v y="$Y" -v h="$HEIGHT" -v f="$fy" 'BEGIN{printf "%d", y + h * f}')" click 1
  sleep 0.5
}

# Clicks at a point of a window, in pixels from its top left corner.
click_in() {
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove $((X + $2)) $((Y + $3)) click 1
  sleep 0.5
}
# A message box of the program (titled with its name): its text is checked
# in the registry or files by the caller; KEY answers it.
answer() {
  local name=$1 key=$2 id
  id=$(window "$app") || fail "no message box after $name"
  shot "$name" "$app"
  focus "$id"
  keys "$key"
  gone "$app"
}

main=$(window "$app - Device Catalog") || fail "the main window never showed (caption \"$app - Device Catalog\")"
# The setup made the application-module folder; make run put its samples there.
bindir=$(reg query 'HKLM\SOFTWARE\Vantrell\Zarn' /v BinDir | sed -n 's/^ *BinDir *REG_[A-Z_]* *//p')
appdir=$prefix/drive_c/$(printf '%s' "${bindir:3}" | tr '\\' /)/Application
[ -f "$appdir/SampleLegacy.dll" ] || fail "no sample module in $appdir"
shot started "$app - Device Catalog"

# New from the sample module (a version-1 layout): a new configuration is a change to save.
focus "$main"
keys ctrl+n
window "Select Zarn Application" >/dev/null || fail "File > New showed no file dialog"
enter_path "Select Zarn Application" "$appdir/SampleLegacy.dll" || fail "the file dialog did not take $appdir/SampleLegacy.dll"
# A module without a version export is taken as a version-1 application.
window "$app" >/dev/null || fail "no word about the version-1 module"
shot version-1-note "$app"
keys Return
main=$(window "$app - SampleLegacy") || fail "no window of the new configuration SampleLegacy in the caption"
shot new "$app - SampleLegacy"

# Add Equipment: the names come from the sample personalization devices.
focus "$main"
keys alt+o e
dialog=$(window "Add Equipment") || fail "Operations > Add Equipment showed no dialog"
shot add-equipment-dialog "Add Equipment"
keys Return
gone "Add Equipment"
shot add-equipment "$app - SampleLegacy"

# Add Device below the new equipment: the Resource Properties dialog of the device.
focus "$main"
keys Down
keys alt+o d
window ".*Properties" >/dev/null || fail "Operations > Add Device showed no Resource Properties dialog"
shot add-device-dialog "Cryptographic Resource Properties"
keys Return
shot add-device "$app - SampleLegacy"

# Resource Properties of the new device.
focus "$main"
keys End
keys alt+o o
window ".*Properties" >/dev/null || fail "Operations > Properties showed no Resource Properties dialog"
shot resource-properties-dialog "Cryptographic Resource Properties"
keys Return
shot resource-properties "$app - SampleLegacy"

# Save, then close the window: nothing is asked any more.
focus "$main"
keys ctrl+s
saved() { reg query 'HKLM\SOFTWARE\Vantrell\Zarn\AppConfig\SampleLegacy' /s 2>/dev/null | grep -q SampleEmbosser_1; }
until_true saved || fail "Save stored no configuration SampleLegacy with the equipment SampleEmbosser_1"
shot saved "$app - SampleLegacy"
reg query 'HKLM\SOFTWARE\Vantrell\Zarn\AppConfig\SampleLegacy' /s > "$work/saved.txt" || fail "Save stored no configuration SampleLegacy"
focus "$main"
keys alt+f c
shot closed "$app - Device Catalog"

grep -q 'SampleEmbosser_1' "$work/saved.txt" || fail "the saved configuration has no equipment SampleEmbosser_1"

# Open it again.
focus "$main"
keys alt+f o
dialog=$(window "Open Configuration") || fail "File > Open showed no dialog"
click_in "$dialog" 40 22
shot open-dialog "Open Configuration"
focus "$dialog"
keys Return
gone "Open Configuration"
window "$app - SampleLegacy" >/dev/null || fail "Open did not make SampleLegacy the active window"
shot opened "$app - SampleLegacy"

# Export it to a .cfg file in a folder of the user's.
mkdir -p "$home/export"
focus "$main"
keys alt+f e
dialog=$(window "Export Configuration") || fail "File > Export showed no dialog"
click_in "$dialog" 40 22
shot export-dialog "Export Configuration"
focus "$dialog"
keys Return
gone "Export Configuration"
dialog=$(window "Please Select Folder:") || fail "Export asked for no folder"
shot export-folder "Please Select Folder:"
enter_path "Please Select Folder:" "$home/export" || fail "the folder dialog did not take $home/export"
answer exported Return
cfg=$home/export/SampleLegacy.cfg
[ -s "$cfg" ] || fail "Export wrote no $cfg"
hivexml "$cfg" | grep -q SampleEmbosser_1 || fail "$cfg is no hive file with the equipment in it"

# Delete it: the stored configuration goes.
focus "$main"
keys alt+f d
dialog=$(window "Delete Configuration") || fail "File > Delete showed no dialog"
click_in "$dialog" 40 22
shot delete-dialog "Delete Configuration"
focus "$dialog"
keys Return
gone "Delete Configuration"
answer delete-question alt+y
stored() { reg query 'HKLM\SOFTWARE\Vantrell\Zarn\AppConfig\SampleLegacy' >/dev/null 2>&1; }
until_true eval '! stored' || fail "Delete left the stored configuration"
shot deleted "$app - Device Catalog"

# Import the exported file: the configuration is back, as it was saved.
focus "$main"
keys alt+f i
dialog=$(window "Import Configuration") || fail "File > Import showed no file dialog"
shot import-dialog "Import Configuration"
enter_path "Import Configuration" "$cfg" || fail "the file dialog did not take $cfg"
answer imported Return
reg query 'HKLM\SOFTWARE\Vantrell\Zarn\AppConfig\SampleLegacy' /s > "$work/imported.txt" || fail "Import stored no SampleLegacy"
diff "$work/saved.txt" "$work/imported.txt" || fail "the imported configuration differs from the saved one"
shot import-done "$app - Device Catalog"

echo "end-to-end main job: passed"

