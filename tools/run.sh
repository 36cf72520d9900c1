#!/bin/sh
# Fresh machine to running program: installs what is missing, builds, starts
# the desktop window. Arguments go to the program.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/tools/setup.sh"
"$here/tools/build.sh"
build=${PARVELLO_BUILD_DIR:-$here/build}
if [ -x "$build/ui/parvello" ]; then
  exec "$build/ui/parvello" "$@"
fi
exec "$build/cli/parvello-find" "$@"
