#!/usr/bin/env bash
# Runs fuzz targets of the fuzz build (build/fuzz, see `make fuzz`), several at
# once, each from a corpus of its own plus the seeds and regressions kept in
# tests/fuzz, and reports every target's findings at the end: a target that
# finds something does not stop the others. Exits 1 when any target found
# something.
#   run-fuzz-targets.sh SECONDS SLOW_SECONDS JOBS TARGET...
# The slow targets (whole containers, saved games, bytecode runs, font files,
# the EXTN chunk in its container) take
# SLOW_SECONDS, the others SECONDS. Each target's log is build/fuzz/logs/NAME.log
# and what it finds is left in build/fuzz/artifacts/NAME.
# FUZZ_CORPUS=kept starts each target from the kept inputs alone (a fresh
# corpus folder) with a fixed random seed, as CI does, so that a CI run
# mutates the same way each time.
set -uo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 4 ]; then
  echo "usage: $0 SECONDS SLOW_SECONDS JOBS TARGET..." >&2
  exit 2
fi
seconds=$1 slow_seconds=$2 jobs=$3
shift 3

fuzz=build/fuzz
slow_targets=" container_loader saved_game bytecode_run font_file extn_chunk "
# A whole font file from the fonts package starts the font_file corpus (too large to keep as a seed).
font_seed=/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf

# Fuzzes one target and leaves its exit status in logs/NAME.status.
run_target() {
  local name=$1 time=$seconds
  [[ $slow_targets == *" $name "* ]] && time=$slow_seconds
  local corpus=$fuzz/corpus/$name artifacts=$fuzz/artifacts/$name log=$fuzz/logs/$name.log
  local options=(-max_total_time="$time" -timeout=30 -print_final_stats=1 -artifact_prefix="$artifacts/")
  if [ "${FUZZ_CORPUS:-}" = kept ]; then
    rm -rf "$corpus"
    options+=(-seed=1)
  fi
  mkdir -p "$corpus" "$artifacts"
  if [ "$name" = font_file ] && [ -f "$font_seed" ]; then cp -n "$font_seed" "$corpus/"; fi
  local kept=()
  for dir in tests/fuzz/seeds/$name tests/fuzz/regressions/$name; do [ -d "$dir" ] && kept+=("$dir"); done
  local environment=()
  if [ "$name" = bytecode_run ] || [ "$name" = debugger_request ] || [ "$name" = regexp_strings ]; then
    # A fatal report ends a run by unwinding (a script exception that nothing
    # catches among them), and a debugger watch that fails ends its run as a
    # quit does, leaving what the process would have dropped at exit: leaks
    # are not looked for. Scripts print to stdout.
    environment=(ASAN_OPTIONS=detect_leaks=0)
    options+=(-close_fd_mask=1)
  fi
  env "${environment[@]}" "$fuzz/tests/fuzz/${name}_fuzz" "${options[@]}" "$corpus" "${kept[@]}" >"$log" 2>&1
  echo $? >"$fuzz/logs/$name.status"
}

rm -rf "$fuzz/logs"
mkdir -p "$fuzz/logs"
started=$(date +%s)
running=0
# The slow targets start first, so that the last to end is a short one.
order=()
for name in "$@"; do [[ $slow_targets == *" $name "* ]] && order+=("$name"); done
for name in "$@"; do [[ $slow_targets != *" $name "* ]] && order+=("$name"); done
for name in "${order[@]}"; do
  if [ ! -x "$fuzz/tests/fuzz/${name}_fuzz" ]; then
    echo "no fuzz target $name in $fuzz" >&2
    echo 127 >"$fuzz/logs/$name.status"
    continue
  fi
  while [ "$running" -ge "$jobs" ]; do
    wait -n
    running=$((running - 1))
  done
  echo "== $name"
  run_target "$name" &
  running=$((running + 1))
done
wait

echo
echo "== fuzzing summary ($(($(date +%s) - started)) s)"
found=0
passed=0 failed=0
for name in "$@"; do
  status=$(cat "$fuzz/logs/$name.status" 2>/dev/null || echo 127)
  log=$fuzz/logs/$name.log
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" 2>/dev/null | tail -1)
  if [ "$status" = 0 ]; then
    printf '%-18s ok, %s runs\n' "$name" "${runs:-?}"
    passed=$((passed + 1))
    continue
  fi
  found=1
  failed=$((failed + 1))
  if [ "$status" = 127 ]; then
    printf '%-18s not built\n' "$name"
    continue
  fi
  # The sanitizer's or libFuzzer's own line naming the fault, and the input.
  reason=$(grep -m1 -E '^(SUMMARY: |==[0-9]+== ?ERROR: libFuzzer)' "$log" 2>/dev/null)
  input=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" 2>/dev/null | tail -1)
  printf '%-18s FOUND (exit %s): %s\n' "$name" "$status" "${reason:-see $log}"
  [ -n "$input" ] && printf '%-18s   input %s\n' "" "$input"
  printf '%-18s   log %s\n' "" "$log"
done
echo "fuzzing: $passed passed, $failed failed"
exit $found
