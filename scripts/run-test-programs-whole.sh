#!/usr/bin/env bash
# Runs every test program of a build once more with many tests in one
# process, in the order they are declared. ctest runs each test in a process
# of its own, so state one test leaves to the next only shows up here. A
# program of more than fifty tests runs as several processes of about fifty
# each (gtest's shards: every Nth test, in declared order), so that
# the largest program does not hold the whole run up alone.
# With --twice SEED, each quick program instead runs whole, all its tests
# twice over in one process in an order the seed shuffles, so that a test
# that leans on what an earlier one left, or that holds only once in a
# process, fails. The slow programs (below) take minutes and are left out.
# Usage: scripts/run-test-programs-whole.sh [--twice SEED] BUILD_DIR JOBS
set -uo pipefail
mode=whole
gtest_extra=
if [ "${1:-}" = --twice ]; then
  mode=twice
  gtest_extra="--gtest_repeat=2 --gtest_shuffle --gtest_random_seed=${2:?seed}"
  shift 2
fi
build=${1:?build folder}
jobs=${2:-4}
logs="$(cd "$build" && pwd)/$mode-runs"
rm -rf "$logs"
mkdir -p "$logs"
export logs gtest_extra
# The programs whose one run takes over a minute.
slow='^test_(app|game_logic)$'

run_one() {
  local program=$1 index=$2 shards=$3
  local name
  name=$(basename "$program").$index
  # The folder ctest runs the program's tests in. gtest_extra holds no blanks
  # inside an argument.
  # shellcheck disable=SC2086
  (cd "$(dirname "$program")" &&
    GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$index "./$(basename "$program")" --gtest_color=no $gtest_extra \
      >"$logs/$name.log" 2>&1)
  echo $? >"$logs/$name.status"
}
export -f run_one

find "$build/tests" -mindepth 2 -maxdepth 2 -type f -name 'test_*' -perm -u+x | sort |
  while read -r program; do
    if [ "$mode" = twice ]; then
      [[ $(basename "$program") =~ $slow ]] || echo "$program 0 1"
      continue
    fi
    count=$(cd "$(dirname "$program")" && "./$(basename "$program")" --gtest_list_tests | grep -c '^  ')
    shards=$(((count + 49) / 50))
    [ "$shards" -ge 1 ] || shards=1
    for ((index = 0; index < shards; ++index)); do echo "$program $index $shards"; done
  done |
  xargs -P "$jobs" -L 1 bash -c 'run_one "$@"' _

failed=0
passed=0
for status in "$logs"/*.status; do
  name=$(basename "$status" .status)
  if [ "$(cat "$status")" = 0 ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "== $name failed when run $mode (log: $logs/$name.log)"
    grep -E '^\[  FAILED  \] [A-Za-z]' "$logs/$name.log" | sort -u
    tail -n 20 "$logs/$name.log"
  fi
done
if [ "$mode" = twice ]; then
  echo "quick programs run twice in shuffled order: $passed passed, $failed failed"
else
  echo "whole programs (large ones in shards): $passed passed, $failed failed"
fi
[ "$failed" = 0 ]
