#!/usr/bin/env bash
# Installs what is missing, builds the program in build/release (reused between runs) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DFW_TESTS=OFF "${launcher[@]}"
cmake --build build/release --target flickwright
exec build/release/app/flickwright
