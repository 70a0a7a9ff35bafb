#!/usr/bin/env bash
# Installs what is missing, builds the game and its data, and starts it.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKARVEL_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)"
# The game's own main is not built yet: run the platform demo.
exec ./build/bin/skarvel_demo "$@"
