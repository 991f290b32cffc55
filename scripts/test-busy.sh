#!/usr/bin/env bash
# Runs the tests on a busy machine: ctest -j$(nproc) beside two busy loops a
# core and a parallel compile of the tree (a second build folder of its own,
# built again and again without the compiler cache while the tests run).
# A test that passes alone but fails here waits too short for another
# thread's answer, keeps pace with a worker's cycle from a thread of its own
# or measures wall time. Not part of CI: it would double its time.
#
# Usage: scripts/test-busy.sh [build-dir] [ctest arguments...]
#   scripts/test-busy.sh                       the whole suite in build/
#   scripts/test-busy.sh build -R NeverStops --repeat until-fail:10
# The build folder must hold a built tree (scripts/test.sh makes one).
# Prints the failures and the load averages seen; exits as ctest did.
set -uo pipefail
cd "$(dirname "$0")/.."
build=build
if [ $# -gt 0 ] && [[ $1 != -* ]]; then
  build=$1
  shift
fi
if [ ! -f "$build/CTestTestfile.cmake" ]; then
  echo "test-busy: $build holds no built tree (scripts/test.sh makes one)" >&2
  exit 2
fi
jobs=$(nproc)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zv-test-busy.XXXXXX")
pids=()

# Every process started here is ended by its id: the loops, and the compile
# and load-watch sessions with their children (each leads a process group).
finish() {
  local pid
  for pid in "${pids[@]}"; do
    kill -- "-$pid" 2>/dev/null || kill "$pid" 2>/dev/null
  done
  for pid in "${pids[@]}"; do
    wait "$pid" 2>/dev/null
  done
  rm -rf "$scratch"
}
trap finish EXIT
trap 'exit 130' INT TERM

for ((i = 0; i < 2 * jobs; ++i)); do
  setsid sh -c 'while :; do :; done' &
  pids+=($!)
done

# The compile: configured once, then built, cleaned and built again for as
# long as the tests run; without debugging information, which would take
# the disk's room and no more of the processors' time.
export CCACHE_DISABLE=1
setsid bash -c '
  cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELVAR_BUILD_BENCH=OFF >"$2" 2>&1 || exit 1
  while :; do
    cmake --build "$1" -j"$3" >>"$2" 2>&1
    cmake --build "$1" --target clean >>"$2" 2>&1
  done' _ "$scratch/build" "$scratch/compile.log" "$jobs" &
pids+=($!)

setsid bash -c 'while :; do cut -d" " -f1-3 /proc/loadavg >>"$1"; sleep 10; done' _ "$scratch/load" &
pids+=($!)

echo "test-busy: ctest -j$jobs $* beside $((2 * jobs)) busy loops and a compile of the tree"
ctest --test-dir "$build" -j"$jobs" --output-on-failure "$@" >"$scratch/ctest.log" 2>&1
status=$?

echo "test-busy: load averages (1, 5, 15 min) at the start, highest, at the end:"
if [ -s "$scratch/load" ]; then
  head -n1 "$scratch/load"
  sort -g -r -k1,1 "$scratch/load" | head -n1
  tail -n1 "$scratch/load"
fi
grep -E '^(100% tests passed|[0-9]+% tests passed|Total Test time)' "$scratch/ctest.log"
if [ "$status" -ne 0 ]; then
  sed -n '/^The following tests FAILED:/,$p' "$scratch/ctest.log"
  echo "test-busy: output of the failed tests:"
  awk '/\*\*\*(Failed|Timeout|Exception|Not Run)/ { out = 1; print; next }
       out && (/^ *[0-9]+\/[0-9]+ Test +#/ || /^ +Start +[0-9]+:/) { out = 0 }
       out' "$scratch/ctest.log" | head -n 600
fi
exit "$status"
