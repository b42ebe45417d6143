#!/usr/bin/env bash
# The real program under a virtual X server, in a prepared prefix: its main
# window is drawn as it must be, a second start ends at once and brings the
# first to the front, and File > Exit ends it cleanly. The first start has the
# hooks library preloaded, which keeps the screenshots and answers the boxes.
set -euo pipefail
program=$1
reg=$2
check=$3
shot=$4
# Where the build keeps the hooks library, beside the program's bin folder.
hooks_library=$(dirname "$program")/../lib/libquarvel_hooks.so
with_hooks=$(dirname "$0")/../../../support/quarvel_hooks/with_hooks.sh
work=$(mktemp -d)
prefix=$work/prefix
. "$(dirname "$0")/drive.sh"
# Whatever of the program is left when a step fails or times out.
trap 'end_prefix_processes "$prefix"; rm -rf "$work"' EXIT
hooks=$work/hooks
mkdir -p "$prefix" "$hooks"
export ZARN_PREFIX=$prefix

# A catalog device and a ".cfg" association with this program's documents.
"$reg" add 'HKLM\SOFTWARE\Vantrell\Zarn\Devices\Crypto\HSM-1' /v Address /t REG_SZ /d 127.0.0.1 /f >/dev/null
"$reg" add 'HKLM\SOFTWARE\Vantrell\Zarn\Devices\Crypto\HSM-1' /v Port /t REG_DWORD /d 1500 /f >/dev/null
"$reg" add 'HKCR\.cfg' /ve /t REG_SZ /d QUARVEL /f >/dev/null

# Two stored configurations, one of each layout, that the program opens.
item() { # key type devices [global]
  "$reg" add "$1" /v Type /t REG_DWORD /d "$2" /f >/dev/null
  "$reg" add "$1" /v 'Load Balancing' /t REG_DWORD /d 1 /f >/dev/null
  "$reg" add "$1" /v Devices /t REG_SZ /d "$3" /f >/dev/null
  if [ $# -gt 3 ]; then "$reg" add "$1" /v Global /t REG_DWORD /d "$4" /f >/dev/null; fi
}
res='HKLM\SOFTWARE\Vantrell\Zarn\AppConfig\Resources'
"$reg" add "$res" /v version /t REG_SZ /d 3.3 /f >/dev/null
item "$res\Global\HSM-B" 0 HSM-1 1
item "$res\Global\Reader" 1 "" 0
item "$res\Local\Line1\HSM-B" 0 HSM-1
# Every local resource has a device: an unconfigured one would ask before Exit.
"$reg" add 'HKLM\SOFTWARE\Vantrell\Zarn\Devices\IpKeyReaders\IPR-1' /v ip /t REG_SZ /d 127.0.0.1 /f >/dev/null
"$reg" add 'HKLM\SOFTWARE\Vantrell\Zarn\Devices\IpKeyReaders\IPR-1' /v port /t REG_DWORD /d 9100 /f >/dev/null
item "$res\Local\Line2\Reader" 1 IPR-1
old='HKLM\SOFTWARE\Vantrell\Zarn\AppConfig\Legacy'
"$reg" add "$old" /v version /t REG_SZ /d 1.0 /f >/dev/null
item "$old\Local\Station\KEYA" 1 ""
item "$old\Local\Station\1" 0 HSM-1
item "$old\Local\Press\KEYB" 1 ""

export QUARVEL_E2E_PROGRAM=$program QUARVEL_E2E_HOOKS=$hooks QUARVEL_E2E_WITH_HOOKS=$with_hooks \
  QUARVEL_E2E_HOOKS_LIBRARY=$hooks_library
export QUARVEL_TEST_OPEN='Resources;Legacy'
timeout 120 xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  set -u
  QUARVEL_TEST_HOOKS=$QUARVEL_E2E_HOOKS "$QUARVEL_E2E_WITH_HOOKS" "$QUARVEL_E2E_HOOKS_LIBRARY" "$QUARVEL_E2E_PROGRAM" \
    2>"$QUARVEL_E2E_HOOKS/first.err" &
  first=$!
  for _ in $(seq 150); do [ -e "$QUARVEL_E2E_HOOKS/ready" ] && break; sleep 0.2; done
  [ -e "$QUARVEL_E2E_HOOKS/ready" ] || { echo "FAIL: the window never showed"; kill $first; exit 1; }
  if grep -qx "brought to front" "$QUARVEL_E2E_HOOKS/events.txt" 2>/dev/null; then
    echo "FAIL: brought to front before any second start"; kill $first; exit 1
  fi
  timeout 20 "$QUARVEL_E2E_PROGRAM" 2>/dev/null; second=$?
  [ $second -eq 0 ] || { echo "FAIL: the second start returned $second"; kill $first; exit 1; }
  touch "$QUARVEL_E2E_HOOKS/exit"
  for _ in $(seq 100); do kill -0 $first 2>/dev/null || break; sleep 0.2; done
  if kill -0 $first 2>/dev/null; then echo "FAIL: File > Exit did not end the program"; kill $first; exit 1; fi
  wait $first; rc=$?
  [ $rc -eq 0 ] || { echo "FAIL: the program returned $rc"; cat "$QUARVEL_E2E_HOOKS/first.err"; exit 1; }
'
cp "$hooks/main-window.png" "$shot"
echo "screenshot kept in $shot"
for name in Resources Legacy; do
  cp "$hooks/config-$name.png" "${shot%.png}-$name.png"
  echo "screenshot kept in ${shot%.png}-$name.png"
done
if grep -q '^message:' "$hooks/events.txt"; then echo "FAIL: opening showed a message"; grep '^message:' "$hooks/events.txt"; exit 1; fi
grep -qx "brought to front" "$hooks/events.txt" || { echo "FAIL: the second start did not bring the first to the front"; exit 1; }
QT_QPA_PLATFORM=offscreen "$check" "$shot" "$hooks/widgets.txt"
QT_QPA_PLATFORM=offscreen "$check" "${shot%.png}-Resources.png" "$hooks/widgets-Resources.txt" Resources \
  '&File|&Operation|&View|&Window|&Help'
QT_QPA_PLATFORM=offscreen "$check" "${shot%.png}-Legacy.png" "$hooks/widgets-Legacy.txt" Legacy \
  '&File|&Operations|&View|&Window|&Help' 
# The association with this program's documents is gone.
"$reg" query 'HKCR\.cfg' /ve | grep -q 'REG_SZ *$' || { echo "FAIL: the .cfg association is still set"; "$reg" query 'HKCR\.cfg' /ve; exit 1; }
echo "end-to-end: passed"
