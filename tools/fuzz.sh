#!/bin/sh
# Fresh machine to fuzz targets: installs clang and its runtime, builds the
# libFuzzer targets into build-fuzz/ (or $PARVELLO_BUILD_DIR); see fuzz/CMakeLists.txt
# for running them.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/tools/setup.sh" fuzz
build=${PARVELLO_BUILD_DIR:-$here/build-fuzz}
CXX=clang++ cmake -S "$here" -B "$build" -DPARVELLO_BUILD_FUZZ=ON -DPARVELLO_BUILD_UI=OFF \
  -DPARVELLO_BUILD_TESTS=OFF -DPARVELLO_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target fuzz_language_file fuzz_mask fuzz_ini
