#!/usr/bin/env bash
# The unity name check fails on two file-local functions of one name in one
# batch (an anonymous namespace's and a static one, of different signatures,
# which compile together as overloads) and passes once they fall in different
# batches.
# Usage: unity_names_test.sh CHECK WORK_FOLDER
set -euo pipefail
check=$1
work=$2/unity_names
rm -rf "$work"
mkdir -p "$work/src" "$work/build/CMakeFiles/demo.dir/Unity"
cat >"$work/src/a.cpp" <<'CPP'
namespace {
int Helper(int x) { return x + 1; }
}  // namespace
int A(int x) { return Helper(x); }
CPP
cat >"$work/src/b.cpp" <<'CPP'
static double Helper(double x) { return x * 2; }
struct Holder {
    int Helper() const { return 1; }
};
double B(double x) { return Helper(x); }
CPP
cat >"$work/src/c.cpp" <<'CPP'
namespace {
struct Local {
    int Helper() const { return 2; }
};
}  // namespace
int C() { return Local{}.Helper(); }
CPP
# Usage: batch INDEX FILE...
batch() {
  local index=$1
  shift
  for f in "$@"; do echo "#include \"$work/src/$f\""; done >"$work/build/CMakeFiles/demo.dir/Unity/unity_${index}_cxx.cxx"
}

# a and b together: the check fails and names both files.
batch 0 a.cpp b.cpp
if out=$(python3 "$check" "$work/build"); then
  echo "passed with Helper in a.cpp and b.cpp of one batch"; exit 1
fi
grep -q "demo: Helper: .*a.cpp .*b.cpp" <<<"$out" || { echo "the clash is not named: $out"; exit 1; }

# a with c (whose Helper is a member), b alone: it passes.
rm "$work/build/CMakeFiles/demo.dir/Unity/"*
batch 0 a.cpp c.cpp
batch 1 b.cpp
python3 "$check" "$work/build" >/dev/null || { echo "failed on members and separate batches"; exit 1; }
echo "the unity name check holds"
