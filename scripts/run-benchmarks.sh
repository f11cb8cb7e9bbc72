#!/usr/bin/env bash
# Runs every benchmark program of a build, one after another so none slows
# another down, and keeps each one's report in BUILD/reports/NAME.txt with
# the machine's load at its start. Usage: scripts/run-benchmarks.sh BUILD_DIR
set -uo pipefail
build=${1:?build folder}
reports="$build/reports"
mkdir -p "$reports"
failed=0
for program in $(find "$build/bench" -maxdepth 1 -type f -name 'bench_*' -perm -u+x | sort); do
  name=$(basename "$program")
  echo "== $name (load: $(cut -d' ' -f1-3 /proc/loadavg))"
  if ! "$program" 2>&1 | tee "$reports/$name.txt"; then
    echo "$name failed" >&2
    failed=1
  fi
done
exit $failed
