#!/bin/sh
# Configures and builds Parvello into build/ (or $PARVELLO_BUILD_DIR). Extra
# arguments go to the configure step, e.g. -DPARVELLO_SANITIZE=address,undefined.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${PARVELLO_BUILD_DIR:-$here/build}
cmake -S "$here" -B "$build" "$@" >/dev/null
cmake --build "$build" -j "$(nproc)"
