#!/bin/sh
# Fresh machine to tested build: installs what is missing, builds everything
# with warnings as errors, runs every test through CTest.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/tools/setup.sh" test
PARVELLO_BUILD_DIR=${PARVELLO_BUILD_DIR:-$here/build-test}
export PARVELLO_BUILD_DIR
"$here/tools/build.sh" -DPARVELLO_WERROR=ON -DPARVELLO_BUILD_UI=ON -DPARVELLO_BUILD_TESTS=ON \
  -DPARVELLO_BUILD_BENCH=ON "$@"
cd "$PARVELLO_BUILD_DIR"
ctest --output-on-failure -j "$(nproc)" --timeout 600
