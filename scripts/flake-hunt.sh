#!/bin/sh
# Runs the whole test suite of an existing build many times in a row, first at
# full parallelism and then pinned to two cores, and reports every test that
# ever failed (with the run it failed in). A suite that passes once proves
# little; this is how flaky waits are found.
#
#   sh scripts/flake-hunt.sh [BUILD_DIR] [FULL_RUNS] [PINNED_RUNS]
#
# Defaults: build, 20 runs at -j$(nproc), 5 runs under `taskset -c 0,1` at -j2.
# Logs of failed runs are kept in BUILD_DIR/flake-hunt/.
set -eu
cd "$(dirname "$0")/.."
BUILD=${1:-build}
FULL=${2:-20}
PINNED=${3:-5}
[ -f "$BUILD/CTestTestfile.cmake" ] || { echo "no test build in $BUILD (build it first)" >&2; exit 2; }
command -v taskset >/dev/null || { echo "taskset is needed (util-linux)" >&2; exit 2; }
LOGS="$BUILD/flake-hunt"
rm -rf "$LOGS"
mkdir -p "$LOGS"
FAILED="$LOGS/failed.txt"
: >"$FAILED"
runs=0
bad_runs=0

one_run() { # label, then the command that runs ctest
  label=$1
  shift
  runs=$((runs + 1))
  log="$LOGS/run-$runs.log"
  if (cd "$BUILD" && "$@" --output-on-failure) >"$log" 2>&1; then
    echo "run $runs ($label): ok"
    rm -f "$log"
  else
    bad_runs=$((bad_runs + 1))
    # ctest lists each failed test as "  NNN - name (Failed)" at the end.
    grep -E '^[[:space:]]*[0-9]+ - .* \((Failed|Timeout|SEGFAULT|Subprocess aborted|Child aborted|Exception)' "$log" |
      sed "s/^[[:space:]]*[0-9]* - /run $runs ($label): /" | tee -a "$FAILED"
    echo "run $runs ($label): FAILED, log kept in $log"
  fi
}

n=0
while [ "$n" -lt "$FULL" ]; do
  one_run "-j$(nproc)" ctest -j"$(nproc)"
  n=$((n + 1))
done
n=0
while [ "$n" -lt "$PINNED" ]; do
  one_run "2 cores" taskset -c 0,1 ctest -j2
  n=$((n + 1))
done

echo "== flake hunt: $runs runs ($FULL at -j$(nproc), $PINNED pinned to 2 cores), $bad_runs failed"
if [ -s "$FAILED" ]; then
  echo "tests that failed:"
  sed 's/^run [0-9]* ([^)]*): //' "$FAILED" | sort | uniq -c
  exit 1
fi
