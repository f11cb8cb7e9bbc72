#!/usr/bin/env bash
# Runs every test program of a build once more with many tests in one
# process, in the order they are declared. ctest runs each test in a process
# of its own, so state one test leaves to the next only shows up here. A
# program of more than fifty tests runs as several processes of about fifty
# each (gtest's shards: every Nth test, in declared order), so that
# the largest program does not hold the whole run up alone.
# Usage: scripts/run-test-programs-whole.sh BUILD_DIR JOBS
set -uo pipefail
build=${1:?build folder}
jobs=${2:-4}
logs="$(cd "$build" && pwd)/whole-runs"
rm -rf "$logs"
mkdir -p "$logs"

run_one() {
  local program=$1 index=$2 shards=$3 logs=$4
  local name
  name=$(basename "$program").$index
  # The folder ctest runs the program's tests in.
  (cd "$(dirname "$program")" &&
    GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$index "./$(basename "$program")" --gtest_color=no \
      >"$logs/$name.log" 2>&1)
  echo $? >"$logs/$name.status"
}
export -f run_one

find "$build/tests" -mindepth 2 -maxdepth 2 -type f -name 'test_*' -perm -u+x | sort |
  while read -r program; do
    count=$(cd "$(dirname "$program")" && "./$(basename "$program")" --gtest_list_tests | grep -c '^  ')
    shards=$(((count + 49) / 50))
    [ "$shards" -ge 1 ] || shards=1
    for ((index = 0; index < shards; ++index)); do echo "$program $index $shards"; done
  done |
  xargs -P "$jobs" -L 1 bash -c 'run_one "$@" "'"$logs"'"' _

failed=0
passed=0
for status in "$logs"/*.status; do
  name=$(basename "$status" .status)
  if [ "$(cat "$status")" = 0 ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "== $name failed when run whole (log: $logs/$name.log)"
    grep -E '^\[  FAILED  \] [A-Za-z]' "$logs/$name.log" | sort -u
    tail -n 20 "$logs/$name.log"
  fi
done
echo "whole programs (large ones in shards): $passed passed, $failed failed"
[ "$failed" = 0 ]
