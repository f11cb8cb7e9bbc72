#!/usr/bin/env bash
# The test run of `make test`, on builds already made: every test of the
# release build, the release programs once more with many tests in one
# process, every test under ASan+UBSan, then the fuzz targets on their kept
# inputs. The whole-game test plays the game from a new game to the credits
# in one process, far longer than any other test; it starts first and runs
# beside the rest (which yield it the processor), so the run takes about as
# long as it does. Under the sanitizers it does not run: their pass plays the
# same game code through the bosses, the bonus stages and chosen levels.
# Usage: scripts/run-tests.sh JOBS
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=${1:-$(nproc)}
whole_game='^WholeGame\.'
log=build/release/whole-game.log

# Each test program is asked for its tests when ctest first starts on a new
# build, and two ctest runs asking at once on one build write the same lists
# together (each test then listed twice, or a list cut short): the lists are
# made here once, before any two runs overlap.
for preset in release asan; do
  listed=$(ctest --preset "$preset" -N) || { echo "cannot list the $preset tests"; exit 1; }
  twice=$(sed -n 's/^ *Test *#[0-9]*: //p' <<<"$listed" | sort | uniq -d)
  [ -z "$twice" ] || { printf 'tests listed twice in the %s build:\n%s\n' "$preset" "$twice"; exit 1; }
done

ctest --preset release -R "$whole_game" --output-on-failure >"$log" 2>&1 &
whole_pid=$!
stop_whole() { kill "$whole_pid" 2>/dev/null; }
trap stop_whole EXIT

# A pass's output goes to the terminal and to its log, so that the run's end
# can name each failed test with the last of its output (a CI report may show
# only the tail of the run).
pass_log() { echo "build/$1/tests-$2.log"; }
failed=()
nice -n 5 ctest --preset release -j "$jobs" -E "$whole_game" --output-on-failure 2>&1 |
  tee "$(pass_log release ctest)" || failed+=("release tests")
GTEST_FILTER='-WholeGame.*:EveryLevel/*' nice -n 5 scripts/run-test-programs-whole.sh build/release "$jobs" 2>&1 |
  tee "$(pass_log release whole)" || failed+=("release programs run whole")
nice -n 5 ctest --preset asan -j "$jobs" -E "$whole_game" --output-on-failure 2>&1 |
  tee "$(pass_log asan ctest)" || failed+=("ASan+UBSan tests")
nice -n 5 make --no-print-directory fuzz-kept || failed+=("fuzz targets on their kept inputs")

echo "waiting for the whole-game test (log: $log)"
wait "$whole_pid" || failed+=("the whole-game test")
trap - EXIT
tail -n 40 "$log"

# Each failed ctest test: its status line and the last lines of its output
# (with -j, ctest prints a failed test's output whole after its status line).
failed_ctest_tests() {
  awk '
    /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / { show = ($0 ~ /(Failed|Timeout|Exception|Not Run|SEGFAULT|Child aborted)/) }
    /^ *Start +[0-9]+: / { show = 0 }
    /^[0-9]+% tests passed/ { show = 0 }
    show { print }
  ' "$1" | awk '
    function flush(  i, from) {
      if (head == "") return
      print head
      from = n > 70 ? n - 69 : 1
      if (from > 1) print "  [... " from - 1 " lines ...]"
      for (i = from; i <= n; ++i) print tail[i]
    }
    / Test +#[0-9]+: / { flush(); head = $0; n = 0; next }
    { tail[++n] = $0 }
    END { flush() }
  '
}
if [ ${#failed[@]} -gt 0 ]; then
  for preset in release asan; do
    log=$(pass_log "$preset" ctest)
    [ -f "$log" ] || continue
    echo "== failed in the $preset ctest pass (log: $log)"
    failed_ctest_tests "$log" | tail -n 400
    sed -n '/^The following tests FAILED:/,$p' "$log"
  done
  [ -f "$(pass_log release whole)" ] && grep -A 22 '^== .* failed when run whole' "$(pass_log release whole)" | tail -n 200
  printf 'failed: %s\n' "${failed[@]}"
  exit 1
fi
echo "every test passed"
