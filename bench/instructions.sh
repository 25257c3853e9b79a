#!/usr/bin/env bash
# Start-up cost in instructions, which unlike wall time does not depend on how
# busy the machine is: eight-queens against startup-baseline, the least program
# that behaves like it, each run once under callgrind with standard input at
# end of file.
#
#   bench/instructions.sh [BUILD_DIR [MAX_RATIO]]   BUILD_DIR defaults to build/release
#
# Prints both counts and their ratio. It exits 1 when MAX_RATIO is given and
# the ratio is above it, and 2 when it cannot run; without valgrind it exits 77
# (a skip, to CTest) instead, except where CI=true, since CI must measure.
set -euo pipefail

build=${1:-build/release}
max_ratio=${2:-}

fail() {
  echo "instructions.sh: $*" >&2
  exit 2
}
if ! command -v valgrind >/dev/null; then
  echo "instructions.sh: valgrind is needed (Debian package: valgrind)" >&2
  [ "${CI:-}" = true ] && exit 2
  exit 77
fi
for binary in "$build/eight-queens" "$build/startup-baseline"; do
  [ -x "$binary" ] || fail "$binary is missing: build it first"
done

instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$1" </dev/null 2>&1 >/dev/null |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
baseline=$(instructions "$build/startup-baseline")
program=$(instructions "$build/eight-queens")
[ -n "$baseline" ] && [ -n "$program" ] || fail "callgrind reported no instruction count"

echo "startup-baseline: $baseline instructions"
echo "eight-queens:     $program instructions"
awk -v program="$program" -v baseline="$baseline" -v max="$max_ratio" 'BEGIN {
  ratio = program / baseline
  printf "instruction ratio: %.2f\n", ratio
  if (max != "" && ratio > max) {
    printf "above %s: start-up has grown\n", max
    exit 1
  }
}'
