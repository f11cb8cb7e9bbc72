#!/usr/bin/env bash
# scripts/ctest-failures.sh on the log of a real ctest run of made-up tests:
# it names the failed, timed-out, crashed, aborted and missing ones with
# their output, and no passing or skipped test, whatever words the passing
# tests' names and output hold.
# Usage: ctest_failures_test.sh CMAKE CTEST SCRIPT WORK
set -uo pipefail
cmake=$1 ctest=$2 script=$3 work=$4/ctest_failures
rm -rf "$work"
mkdir -p "$work/project"
cat >"$work/project/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(made_up NONE)
enable_testing()
add_test(NAME IniFileOnDisk.FailedWriteLeavesTheOldFile COMMAND sh -c "echo written")
add_test(NAME ScriptObjects.AnUncaughtExceptionEndsTheRun COMMAND sh -c "echo Failed; echo Exception; echo Timeout")
add_test(NAME Real.FailsForReal COMMAND sh -c "echo expected 1, got 2; exit 1")
add_test(NAME Real.FailsAtLength COMMAND sh -c "seq 1 100 | sed 's/^/line /'; exit 1")
add_test(NAME Slow.TimesOut COMMAND sh -c "echo going on; sleep 30")
set_tests_properties(Slow.TimesOut PROPERTIES TIMEOUT 1)
add_test(NAME Crash.Segfaults COMMAND sh -c "echo faulting; kill -SEGV $$")
add_test(NAME Crash.Aborts COMMAND sh -c "echo aborting; kill -ABRT $$")
add_test(NAME Missing.NotThere COMMAND /no/such/program)
add_test(NAME Skip.SkippedFailedException COMMAND sh -c "exit 77")
set_tests_properties(Skip.SkippedFailedException PROPERTIES SKIP_RETURN_CODE 77)
add_test(NAME AVeryLongSuiteNameThatFillsTheWholeColumnAndMoreOfItStill.ThatFailedNotAtAll COMMAND true)
CMAKE
"$cmake" -S "$work/project" -B "$work/build" >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; exit 1; }
(cd "$work/build" && "$ctest" -j 4 --output-on-failure >"$work/ctest.log" 2>&1)
"$script" "$work/ctest.log" >"$work/failures.txt" || { echo "the script failed"; exit 1; }

status=0
named=$(sed -n 's/^ *[0-9]*\/[0-9]* Test *#[0-9]*: \([^ ]*\) .*/\1/p' "$work/failures.txt" | sort | tr '\n' ' ')
want='Crash.Aborts Crash.Segfaults Missing.NotThere Real.FailsAtLength Real.FailsForReal Slow.TimesOut '
if [ "$named" != "$want" ]; then
  echo "named as failed: $named"
  echo "wanted:          $want"
  status=1
fi
# The long output keeps its last 70 lines (the last is blank).
for line in 'expected 1, got 2' 'going on' faulting aborting 'line 32' 'line 100' '  [... 31 lines ...]'; do
  grep -qxF -- "$line" "$work/failures.txt" || { echo "missing from the failures: \"$line\""; status=1; }
done
for line in 'line 31' written Failed Exception Timeout; do
  ! grep -qxF -- "$line" "$work/failures.txt" || { echo "not a failure's last lines, yet shown: \"$line\""; status=1; }
done
[ "$status" = 0 ] || { echo "--- ctest log"; cat "$work/ctest.log"; echo "--- failures"; cat "$work/failures.txt"; }
exit "$status"
