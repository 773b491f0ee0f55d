#!/usr/bin/env bash
# Builds and runs every test: the C++ suites (plain, with the desktop window tests under a private
# Xvfb, then the threaded suites under ThreadSanitizer and every suite but the real-window test
# under AddressSanitizer + UndefinedBehaviorSanitizer), the view's unit tests, build and browser tests.
# Prints the time of each stage at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)

times=()
stage_start=$SECONDS
stage_name=""
step() {
  finish_stage
  stage_name="$*"
  stage_start=$SECONDS
  printf '\n==== %s\n' "$*"
}
finish_stage() {
  if [ -n "$stage_name" ]; then times+=("$(printf '%5ds  %s' $((SECONDS - stage_start)) "$stage_name")"); fi
  stage_name=""
}
report() {
  local rc=$?
  finish_stage
  printf '\n==== Stage times\n'
  printf '%s\n' "${times[@]}"
  printf '%5ds  total\n' "$SECONDS"
  exit $rc
}
trap report EXIT

step "Dependencies"
scripts/deps.sh

# The desktop window tests load the built view, so it is built first.
step "View: install, unit tests, build"
cd "$root/apps/bridge/ui"
npm ci --no-audit --no-fund
npm test
npm run build
cd "$root"

step "C++ build and tests"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

# WebKit and GTK are not built with the sanitizers: the real-window test (label "desktop") runs in
# the plain build only, and so does the package build (label "package"); the desktop layer's own
# unit tests (test_desktop) run in the plain and the ASan+UBSan builds.
# Only the suites that run threads are worth ThreadSanitizer's build.
tsan_suites=(test_engine test_shell)
# The sanitizer builds are compiled lighter (-O1, line tables only): they take half the compile time
# of -O2 -g, and reports still name function, file and line.
sanitizer_flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
                 "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" -DPLIVON_BENCH=OFF)
step "C++ threaded suites under ThreadSanitizer"
cmake -S . -B build-tsan "${sanitizer_flags[@]}" -DPLIVON_SANITIZE=thread >/dev/null
cmake --build build-tsan -j"$jobs" --target "${tsan_suites[@]}"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --test-dir build-tsan --output-on-failure -j"$jobs" \
  -L "^($(IFS='|'; echo "${tsan_suites[*]}"))\$"

step "C++ tests under AddressSanitizer + UndefinedBehaviorSanitizer"
cmake -S . -B build-asan "${sanitizer_flags[@]}" -DPLIVON_SANITIZE=address >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1" ctest --test-dir build-asan --output-on-failure -j"$jobs" -LE '^(desktop|package)$'


cd "$root/apps/bridge/ui"
if grep -q '"e2e"' package.json; then
  step "View: browser tests"
  npm run e2e
fi
