#!/usr/bin/env bash
# Installs what is missing, builds the game and its data, and starts it.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKARVEL_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)"
exec ./build/bin/skarvel "$@"
