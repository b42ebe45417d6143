#!/usr/bin/env bash
# The main job: Quarvel on the prefix. A fresh prefix is first installed by
# the setup host with the full setup of the Access edition (the embedded
# default: SQLite, no server), so Quarvel shows what an installation made.
# A fresh prefix then gets sample data to try Quarvel with (ZARN_SAMPLES=no
# leaves it out): sample application modules and personalization devices.
set -euo pipefail
build=${1:-build}
[ $# -gt 0 ] && shift # the rest goes to Quarvel, which takes no file arguments
here=$(cd "$(dirname "$0")/.." && pwd)
export ZARN_PREFIX=${ZARN_PREFIX:-${XDG_DATA_HOME:-$HOME/.local/share}/zarn/prefix}

# Sample data of make run, not of the setup: two application modules built
# for the tests, placed where the setup puts application modules, and three
# personalization devices (GENERALKEY rows "PERSO DEVICE", generated "SAMPLE").
add_samples() {
  local reg=$build/bin/reg bindir appdir ini db
  bindir=$("$reg" query 'HKLM\SOFTWARE\Vantrell\Zarn' /v BinDir | sed -n 's/^ *BinDir *REG_[A-Z_]* *//p')
  case $bindir in
    [Cc]:\\*) appdir=$ZARN_PREFIX/drive_c/$(printf '%s' "${bindir:3}" | tr '\\' /)/Application ;;
    *) echo "no program folder in the registry: no samples" >&2; return 1 ;;
  esac
  # The setup made the folder.
  cp "$build/modules/AppVersion10.dll" "$appdir/SampleLegacy.dll"
  cp "$build/modules/AppPlain33.dll" "$appdir/SampleStation.dll"
  ini=$ZARN_PREFIX/odbc/odbc.ini
  db=$(awk -F= '/^\[/{s=($0=="[Stelmar20_2000]")} s&&tolower($1)~/^ *database *$/{sub(/^ */,"",$2); print $2; exit}' "$ini")
  [ -f "$db" ] || { echo "no product database behind Stelmar20_2000: no sample devices" >&2; return 1; }
  sqlite3 "$db" <<'SQL'
INSERT INTO GENERALKEY (KEYNUM, KEYIDENT, KEYGEN, KEYVER, KEYBLOB, KEYHOLD, COMMENT, ZARNVERSION, RECORDVERSION)
VALUES (9001, 'PERSO DEVICE', 'SAMPLE', '1', CAST('SamplePress' AS BLOB), '020102', 'sample of make run', 3, 1),
       (9002, 'PERSO DEVICE', 'SAMPLE', '2', CAST('SampleEmbosser' AS BLOB), '0101', 'sample of make run', 3, 1),
       (9003, 'PERSO DEVICE', 'SAMPLE', '3', CAST('SampleMailer' AS BLOB), '03010203', 'sample of make run', 3, 1);
SQL
  echo "samples added: $appdir/Sample*.dll, devices SamplePress, SampleEmbosser, SampleMailer" >&2
}

if [ ! -e "$ZARN_PREFIX/.zarnsetup-done" ]; then
  mkdir -p "$ZARN_PREFIX"
  echo "installing Zarn (Access edition) into $ZARN_PREFIX with zarnsetup" >&2
  # Unattended: every box gets its default button, as a silent setup does.
  "$build/bin/zarnsetup" --prefix "$ZARN_PREFIX" --media "$build" --install "$here/setup/access.zss"
  [ "${ZARN_SAMPLES:-yes}" = no ] || add_samples
  touch "$ZARN_PREFIX/.zarnsetup-done"
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "no display: running under xvfb-run" >&2
  exec xvfb-run -a "$build/bin/Quarvel" "$@"
fi
exec "$build/bin/Quarvel" "$@"
