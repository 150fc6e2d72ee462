#!/usr/bin/env bash
# Installs what is needed, builds the program (not the tests) and starts it in its own
# folder on the Bazy laid down there (build/bin/Bazy; an existing one is kept as it is).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-packages.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)" --target brivna
exec bash scripts/run.sh
