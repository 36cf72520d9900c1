#!/bin/sh
# Fresh machine to running program: installs what the window needs, builds
# the window alone (no tests, no benchmarks), starts it. Arguments go to the
# program.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/tools/setup.sh" run
"$here/tools/build.sh" -DPARVELLO_BUILD_UI=ON -DPARVELLO_BUILD_TESTS=OFF -DPARVELLO_BUILD_BENCH=OFF
build=${PARVELLO_BUILD_DIR:-$here/build}
exec "$build/ui/parvello" "$@"
