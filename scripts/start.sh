#!/usr/bin/env bash
# Installs what is needed, builds the program and starts it on the Bazy folder laid
# down next to the binary (build/bin/Bazy; an existing one is kept as it is).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-packages.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)"
exec build/bin/brivna
