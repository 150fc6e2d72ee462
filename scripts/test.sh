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

# The program and the tests that run it (the label "program"), built by clang with the
# address and undefined-behaviour sanitizers: a report in the program or in a test, or a
# leak at its end, fails the test that ran it.
rm -rf build-sanitize
CC=clang CXX=clang++ cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIVNA_SANITIZE=ON
cmake --build build-sanitize -j"$(nproc)" --target program_tests
ctest --test-dir build-sanitize -L program --no-tests=error --output-on-failure -j"$(nproc)" --timeout 900
