#!/usr/bin/env bash
# Builds and runs every test: the C++ suites (plain, then the engine and shell under ThreadSanitizer
# and everything under AddressSanitizer + UndefinedBehaviorSanitizer) and the view's tests and build.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)

scripts/deps.sh

step() { printf '\n==== %s\n' "$*"; }

step "C++ build and tests"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

step "C++ tests under ThreadSanitizer"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLIVON_SANITIZE=thread -DPLIVON_BENCH=OFF >/dev/null
cmake --build build-tsan -j"$jobs"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --test-dir build-tsan --output-on-failure -j"$jobs"

step "C++ tests under AddressSanitizer + UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLIVON_SANITIZE=address -DPLIVON_BENCH=OFF >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1" ctest --test-dir build-asan --output-on-failure -j"$jobs"

if [ -f apps/bridge/ui/package.json ]; then
  step "View: install, tests, build"
  cd "$root/apps/bridge/ui"
  npm ci --no-audit --no-fund
  npm test
  npm run build
fi
