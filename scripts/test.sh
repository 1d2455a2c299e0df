#!/bin/sh
# The whole test run: installs what is missing, builds with g++ and runs every
# test; cross-builds for Windows with mingw-w64 and runs its tests under wine;
# then builds again with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer (instrumented for libFuzzer), runs every test
# there too, and gives each fuzz target a short bounded run. Every build treats
# warnings as errors and fails when a part the tests need was not found.
set -eu
cd "$(dirname "$0")/.."
ROOT=$(pwd)
JOBS=${JOBS:-$(nproc)}
FUZZ_SECONDS=${FUZZ_SECONDS:-20}

sh scripts/install-deps.sh

configure() { # build directory, then cmake's options; shows the optional parts found
  dir=$1
  shift
  mkdir -p "$dir"
  if ! cmake -S . -B "$dir" -DMIVO_WERROR=ON -DMIVO_TESTS=ON "$@" >"$dir/configure.log" 2>&1; then
    cat "$dir/configure.log" >&2
    exit 1
  fi
  grep -- "-- Optional parts:" "$dir/configure.log"
}

echo "== build (g++)"
# The ALSA speaker's tests, the tmux tests and the valgrind test need these.
configure build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIVO_REQUIRE="alsa;tmux;valgrind;compose"
cmake --build build -j"$JOBS"
echo "== tests (g++)"
(cd build && ctest -j"$JOBS" --output-on-failure)

echo "== build (mingw-w64, Windows)"
configure build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIVO_POSIX_BUILD_DIR="$ROOT/build"
cmake --build build-win -j"$JOBS"
echo "== tests (Windows, under wine)"
# A fresh prefix each run, and one wineserver kept for the whole run: each
# program start then costs milliseconds. wineboot's first run leaves services
# holding its output open, so it writes to a file, never into a pipe.
WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver
export WINEPREFIX="$ROOT/build-win/wineprefix" WINEDEBUG=-all
# A server left by an interrupted run would serve a prefix that is gone.
[ -x "$WINESERVER" ] && "$WINESERVER" -k 2>/dev/null || true
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
# The server's own messages go to a file as well.
if [ -x "$WINE" ] && "$WINESERVER" -p >build-win/wineserver.log 2>&1 &&
  "$WINE" wineboot -i >build-win/wineboot.log 2>&1; then
  trap '"$WINESERVER" -k 2>/dev/null || true' EXIT
  (cd build-win && ctest -j"$JOBS" --output-on-failure)
  "$WINESERVER" -k 2>/dev/null || true
  trap - EXIT
else
  echo "-- wine cannot start on this machine (see build-win/wineboot.log): Windows tests skipped"
fi

echo "== build (clang, ASan+UBSan)"
# valgrind cannot run a sanitized build: its test skips there.
configure build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
  -DMIVO_SANITIZE=ON -DMIVO_FUZZ_INSTRUMENT=ON -DMIVO_BENCHMARKS=OFF -DMIVO_REQUIRE="alsa;tmux;compose"
cmake --build build-asan -j"$JOBS"
echo "== tests (ASan+UBSan)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build-asan && ctest -j"$JOBS" --output-on-failure)

echo "== fuzz (${FUZZ_SECONDS}s per target)"
fuzzed=0
for fuzzer in build-asan/fuzz/*_fuzz; do
  [ -x "$fuzzer" ] || continue
  fuzzed=$((fuzzed + 1))
  name=$(basename "$fuzzer")
  corpus="$ROOT/fuzz/corpus/${name%_fuzz}"
  work=$(mktemp -d)
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/ 2>/dev/null || true
  echo "-- $name"
  status=0
  "$fuzzer" -max_total_time="$FUZZ_SECONDS" -rss_limit_mb=2048 -print_final_stats=1 "$work" \
    >"$work.log" 2>&1 || status=$?
  tail -n 12 "$work.log"
  rm -rf "$work" "$work.log"
  [ "$status" -eq 0 ] || { echo "fuzz target $name failed" >&2; exit 1; }
done
[ "$fuzzed" -gt 0 ] || { echo "no fuzz target was built" >&2; exit 1; }
echo "== all tests passed"
