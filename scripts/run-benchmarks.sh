#!/usr/bin/env bash
# Runs every benchmark program of a build, one after another so none slows
# another down, and keeps each one's report in BUILD/reports/NAME.txt, whose
# first line is the machine's load at its start. Usage:
# scripts/run-benchmarks.sh BUILD_DIR
set -uo pipefail
build=${1:?build folder}
reports="$build/reports"
mkdir -p "$reports"
# The container-load race also times the build's runner starting on each file.
runner="$build/bin/runner"
if [ ! -x "$runner" ]; then
  echo "no runner executable in $build/bin" >&2
  exit 1
fi
export ZB_LOAD_BENCH_RUNNER
ZB_LOAD_BENCH_RUNNER=$(realpath "$runner")
failed=0
for program in $(find "$build/bench" -maxdepth 1 -type f -name 'bench_*' -perm -u+x | sort); do
  name=$(basename "$program")
  load="load average at start: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors"
  echo "== $name ($load)"
  if ! { echo "$load"; "$program" 2>&1; } | tee "$reports/$name.txt"; then
    echo "$name failed" >&2
    failed=1
  fi
done
exit $failed
