#!/usr/bin/env bash
# Configures and builds into build/ (or $BUILD_DIR); with SANITIZE=1 under the address and
# undefined-behaviour sanitizers into build-san/ (or $BUILD_DIR).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ "${SANITIZE:-0}" = 1 ]; then
  build=${BUILD_DIR:-$root/build-san}
  sanitize=ON
else
  build=${BUILD_DIR:-$root/build}
  sanitize=OFF
fi
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSANITIZE=$sanitize > /dev/null
cmake --build "$build" -j"$(nproc)"
