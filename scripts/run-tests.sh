#!/usr/bin/env bash
# The test run of `make test`, on builds already made: every test of the
# release build, the release programs once more with many tests in one
# process, the quick ones twice over in one process in shuffled order, every
# test under ASan+UBSan, then the fuzz targets on their kept inputs. The
# whole-game test plays the game from a new game to the credits in one
# process, far longer than any other test; it starts first and runs beside
# the rest (which yield it the processor), so the run takes about as long as
# it does. Under the sanitizers it does not run: their pass plays the same
# game code through the bosses, the bonus stages and chosen levels.
# Every pass runs in a process group of its own, so that a run stopped with
# INT or TERM ends all of its passes, whatever they started.
# Usage: scripts/run-tests.sh JOBS
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=${1:-$(nproc)}
whole_game='^WholeGame\.'
log=build/release/whole-game.log
# The seed of the shuffled pass that runs the quick programs twice.
twice_seed=91

# The process groups of the passes started (each pass's first process leads
# its group: its id is the group's).
pass_groups=()
# Starts a command in the background as a process group of its own, its
# standard input empty; $! is its id.
start_group() {
  set -m
  "$@" </dev/null &
  set +m
  pass_groups+=("$!")
}
# Ends every pass still running: TERM first; what is left a few seconds
# later (a program that takes TERM as a quit of the game it runs in-process,
# or a child of a pass ctest left behind) is killed.
end_passes() {
  local group live tries
  for group in "${pass_groups[@]}"; do kill -TERM -- "-$group" 2>/dev/null; done
  for ((tries = 0; tries < 50; ++tries)); do
    live=0
    for group in "${pass_groups[@]}"; do kill -0 -- "-$group" 2>/dev/null && live=1; done
    [ "$live" = 1 ] || return 0
    sleep 0.1
  done
  for group in "${pass_groups[@]}"; do kill -KILL -- "-$group" 2>/dev/null; done
}
stopped() {
  trap - INT TERM EXIT
  echo "make test stopped by SIG$1: ending its passes" >&2
  end_passes
  exit $((128 + $(kill -l "$1")))
}
trap 'stopped INT' INT
trap 'stopped TERM' TERM
trap end_passes EXIT

# Each test program is asked for its tests when ctest first starts on a new
# build, and two ctest runs asking at once on one build write the same lists
# together (each test then listed twice, or a list cut short): the lists are
# made here once, before any two runs overlap.
for preset in release asan; do
  listed=$(ctest --preset "$preset" -N) || { echo "cannot list the $preset tests"; exit 1; }
  twice=$(sed -n 's/^ *Test *#[0-9]*: //p' <<<"$listed" | sort | uniq -d)
  [ -z "$twice" ] || { printf 'tests listed twice in the %s build:\n%s\n' "$preset" "$twice"; exit 1; }
done

# -V: the test's own account (each stretch's frames, seconds and lives
# lost) is in the log, which ctest otherwise keeps only for a failure.
start_group ctest --preset release -R "$whole_game" -V >"$log" 2>&1
whole_pid=$!

# A pass's output goes to the terminal and to its log, so that the run's end
# can name each failed test with the last of its output (a CI report may show
# only the tail of the run).
pass_log() { echo "build/$1/tests-$2.log"; }
failed=()
# Runs the command niced, to yield the whole-game test the processor, its
# output to the terminal and to the log; fails as the command does.
niced_and_logged() {
  local pass_log=$1
  shift
  nice -n 5 "$@" 2>&1 | tee "$pass_log"
}
# Runs a pass in its own process group and waits for it (a stop ends the
# wait at once).
# Usage: run_pass NAME LOG COMMAND...
run_pass() {
  local name=$1
  shift
  start_group niced_and_logged "$@"
  wait "$!" || failed+=("$name")
}
run_pass "release tests" "$(pass_log release ctest)" \
  ctest --preset release -j "$jobs" -E "$whole_game" --output-on-failure
# The tests that only start the game executable and read what it leaves
# (each run a new process of its own) prove nothing more when run again
# after others in one process, and are the heaviest of the pass: they are
# left out of it. The one that also plays the game in the test's process
# (the recording it then plays back) stays.
subprocess_only=$(printf 'GameProgram.%s:' StartsFromARecordingThroughItsLinkAndRunsTheFirstRoomsCreationCode \
  GoesFromTheSplashesToTheTitleInAWindow WalksTheTitleMenusAndQuitsThroughTheExitDialog \
  PlaysANewGameFromTheLogosThroughTheStoryAndTheTutorialIntoTheFirstLevel \
  PlaysTheFirstLevelFromItsStartToAFallAndARestart ContinuesFromTheTitleOntoTheWorldMapAndEntersTheFirstLevel \
  FinishesTheFirstLevelAndGoesOnToTheWorldMap PlaysTheMapALevelTheInventoryAndTheMemoryGameAndQuits \
  DefeatsTheFrogWithFourLandingsAndGoesOnToItsStoryRoom TheFrogIsNotBeatenWhenNoKeyIsPressed \
  LosesTheLastHeartToTheAlienInTheFinalLevelWhichStartsAgain)
run_pass "release programs run whole" "$(pass_log release whole)" \
  env GTEST_FILTER="-WholeGame.*:EveryLevel/*:${subprocess_only%:}" scripts/run-test-programs-whole.sh build/release "$jobs"
run_pass "quick release programs run twice" "$(pass_log release twice)" \
  scripts/run-test-programs-whole.sh --twice "$twice_seed" build/release "$jobs"
run_pass "ASan+UBSan tests" "$(pass_log asan ctest)" \
  ctest --preset asan -j "$jobs" -E "$whole_game" --output-on-failure
run_pass "fuzz targets on their kept inputs" "$(pass_log release fuzz-kept)" \
  make --no-print-directory fuzz-kept

echo "waiting for the whole-game test (log: $log)"
wait "$whole_pid" || failed+=("the whole-game test")
trap - EXIT
# The test's account, then how it ended.
grep -F '[whole game]' "$log"
tail -n 12 "$log"

if [ ${#failed[@]} -gt 0 ]; then
  for preset in release asan; do
    log=$(pass_log "$preset" ctest)
    [ -f "$log" ] || continue
    # A pass with no failed test says nothing here.
    named=$(scripts/ctest-failures.sh "$log" | tail -n 400)
    [ -n "$named" ] || grep -q '^The following tests FAILED:' "$log" || continue
    echo "== failed in the $preset ctest pass (log: $log)"
    [ -z "$named" ] || printf '%s\n' "$named"
    sed -n '/^The following tests FAILED:/,$p' "$log"
  done
  for pass in whole twice; do
    log=$(pass_log release "$pass")
    [ -f "$log" ] && grep -A 22 "^== .* failed when run $pass" "$log" | tail -n 200
  done
  printf 'failed: %s\n' "${failed[@]}"
  exit 1
fi
echo "every test passed"
