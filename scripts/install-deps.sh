#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when they are missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config lld
  libgtest-dev libbenchmark-dev
  qt6-base-dev
  libsqlite3-dev sqlite3
  libhivex-dev libhivex-bin
  unixodbc unixodbc-dev libsqliteodbc odbc-postgresql
  postgresql
  libpcsclite-dev pcscd vsmartcard-vpcd
  iputils-ping
  xvfb xauth xdotool
  libregf-utils reglookup libwin-hivex-perl
  uuid-dev libcrypt-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
echo "installing: ${missing[*]}"
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
