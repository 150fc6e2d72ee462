#!/usr/bin/env bash
# Installs what is needed, builds everything from scratch and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-packages.sh
rm -rf build-test
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-test -j"$(nproc)"
ctest --test-dir build-test --output-on-failure -j"$(nproc)" --timeout 900

# The readers of outside input under libFuzzer, with the address and undefined-behaviour
# sanitizers, in a clang build of their own: each runs a bounded time on a copy of its seeds.
rm -rf build-fuzz
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIVNA_FUZZ=ON
cmake --build build-fuzz -j"$(nproc)" --target fuzzers
ctest --test-dir build-fuzz -L fuzz --no-tests=error --output-on-failure -j"$(nproc)"
