#!/bin/sh
# Installs what building, running and testing Parvello needs, from Debian's
# packages only. Installs nothing when everything is there already.
set -eu
PACKAGES="build-essential cmake pkg-config libicu-dev qt6-base-dev qt6-svg-dev libxkbcommon-dev
  libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
  xvfb xauth dbus fonts-dejavu-core locales-all xdg-utils"
missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "Installing:$missing"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
$SUDO apt-get update -q
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends $missing
