#!/usr/bin/env bash
# Runs every test program of a build once as a whole, all its tests in one
# process, in the order they are declared. ctest runs each test in a process
# of its own, so state one test leaves to the next only shows up here.
# Usage: scripts/run-test-programs-whole.sh BUILD_DIR JOBS
set -uo pipefail
build=${1:?build folder}
jobs=${2:-4}
logs="$(cd "$build" && pwd)/whole-runs"
rm -rf "$logs"
mkdir -p "$logs"

run_one() {
  local program=$1 logs=$2
  local name
  name=$(basename "$program")
  # The folder ctest runs the program's tests in.
  (cd "$(dirname "$program")" && "./$name" --gtest_color=no >"$logs/$name.log" 2>&1)
  echo $? >"$logs/$name.status"
}
export -f run_one

find "$build/tests" -mindepth 2 -maxdepth 2 -type f -name 'test_*' -perm -u+x | sort |
  xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} "$logs"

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
echo "whole programs: $passed passed, $failed failed"
[ "$failed" = 0 ]
