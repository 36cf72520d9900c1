#!/bin/sh
# Installs what a command needs, from Debian's packages only; installs
# nothing when everything is there already.
# Usage: tools/setup.sh [run|test|fuzz]   (default: test)
#   run   building and starting the window (tools/run.sh)
#   test  building everything and running every test (tools/test.sh)
#   fuzz  building the libFuzzer targets with clang (tools/fuzz.sh)
set -eu
BUILD="build-essential cmake pkg-config libicu-dev"
WINDOW="qt6-base-dev qt6-svg-dev libxkbcommon-dev xdg-utils"
# The window's tests run under Xvfb and D-Bus, in the Italian and other
# locales; the package test needs file (for CPack) and appstreamcli.
TEST="libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth dbus fonts-dejavu-core locales-all
  file appstream"
FUZZ="clang libclang-rt-14-dev"
case ${1:-test} in
  run) PACKAGES="$BUILD $WINDOW" ;;
  test) PACKAGES="$BUILD $WINDOW $TEST" ;;
  fuzz) PACKAGES="$BUILD $FUZZ" ;;
  *) echo "usage: $0 [run|test|fuzz]" >&2; exit 2 ;;
esac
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
