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

ctest --preset release -R "$whole_game" --output-on-failure >"$log" 2>&1 &
whole_pid=$!
stop_whole() { kill "$whole_pid" 2>/dev/null; }
trap stop_whole EXIT

failed=()
nice -n 5 ctest --preset release -j "$jobs" -E "$whole_game" || failed+=("release tests")
GTEST_FILTER='-WholeGame.*:EveryLevel/*' nice -n 5 scripts/run-test-programs-whole.sh build/release "$jobs" ||
  failed+=("release programs run whole")
nice -n 5 ctest --preset asan -j "$jobs" -E "$whole_game" || failed+=("ASan+UBSan tests")
nice -n 5 make --no-print-directory fuzz-kept || failed+=("fuzz targets on their kept inputs")

echo "waiting for the whole-game test (log: $log)"
wait "$whole_pid" || failed+=("the whole-game test")
trap - EXIT
tail -n 40 "$log"

if [ ${#failed[@]} -gt 0 ]; then
  printf 'failed: %s\n' "${failed[@]}"
  exit 1
fi
echo "every test passed"
