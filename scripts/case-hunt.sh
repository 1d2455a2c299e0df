#!/bin/sh
# Runs one end-to-end test case many times in a row, pinned to two cores
# beside a load that keeps both of them busy, and reports how many runs
# passed; the kind of loop flake-hunt.sh runs for the whole suite, for a
# case whose timing is the point (the WWIV pump's last screen).
#
#   sh scripts/case-hunt.sh [BUILD_DIR] [RUNS] [LOADERS] FILE CASE
#
# FILE is a tests/e2e file (test_linux_bbses.py), CASE a unittest name in
# it (WwivTest.test_a_stdio_chain_under_the_pump_gets_the_whole_last_screen_and_the_node).
# Defaults: build, 20 runs, 4 busy loops on cores 0 and 1. Logs of failed
# runs are kept in BUILD_DIR/case-hunt/.
set -eu
cd "$(dirname "$0")/.."
BUILD=build
RUNS=20
LOADERS=4
if [ $# -gt 2 ] && [ -d "$1" ]; then BUILD=$1; shift; fi
if [ $# -gt 2 ]; then RUNS=$1; shift; fi
if [ $# -gt 2 ]; then LOADERS=$1; shift; fi
[ $# -eq 2 ] || { echo "usage: sh scripts/case-hunt.sh [BUILD_DIR] [RUNS] [LOADERS] FILE CASE" >&2; exit 2; }
FILE=$1
CASE=$2
[ -x "$BUILD/src/viewer/mivonews" ] || { echo "no door in $BUILD (build it first)" >&2; exit 2; }
command -v taskset >/dev/null || { echo "taskset is needed (util-linux)" >&2; exit 2; }
LOGS="$BUILD/case-hunt"
rm -rf "$LOGS"
mkdir -p "$LOGS"
BUILD_ABS=$(cd "$BUILD" && pwd)

loaders=""
stop_load() {
  for pid in $loaders; do kill "$pid" 2>/dev/null || true; done
}
trap stop_load EXIT INT TERM
n=0
while [ "$n" -lt "$LOADERS" ]; do
  taskset -c 0,1 sh -c 'while :; do :; done' &
  loaders="$loaders $!"
  n=$((n + 1))
done

passed=0
n=1
while [ "$n" -le "$RUNS" ]; do
  log="$LOGS/run-$n.log"
  start=$(date +%s.%N)
  if (cd tests/e2e && MIVO_BUILD_DIR=$BUILD_ABS taskset -c 0,1 python3 "$FILE" "$CASE") >"$log" 2>&1; then
    passed=$((passed + 1))
    echo "run $n: ok ($(awk "BEGIN { printf \"%.1f\", $(date +%s.%N) - $start }") s)"
    rm -f "$log"
  else
    echo "run $n: FAILED, log kept in $log"
  fi
  n=$((n + 1))
done
echo "== case hunt: $CASE, $RUNS runs on 2 cores beside $LOADERS busy loops: $passed passed"
[ "$passed" -eq "$RUNS" ]
