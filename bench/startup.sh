#!/usr/bin/env bash
# Start-up benchmark: eight-queens against the least program that prints the
# same bytes and waits the same way (startup-baseline, a static C program), in
# median wall time and, through instructions.sh, in instructions executed.
#
#   bench/startup.sh [BUILD_DIR]      BUILD_DIR defaults to build/release
#
# It builds nothing: run `cmake --workflow --preset release` first. Standard
# input is at end of file and output is discarded. ROUNDS (default 10) rounds
# of RUNS (default 1000) runs each alternate the two programs, so that drift in
# the machine's speed falls on both. It exits non-zero only when it cannot run,
# never because of a figure.
set -euo pipefail

build=${1:-build/release}
program=$build/eight-queens
baseline=$build/startup-baseline
rounds=${ROUNDS:-10}
runs=${RUNS:-1000}

fail() {
  echo "startup.sh: $*" >&2
  exit 2
}
for tool in hyperfine valgrind python3; do
  command -v "$tool" >/dev/null || fail "$tool is needed (Debian package: $tool)"
done
for binary in "$program" "$baseline"; do
  [ -x "$binary" ] || fail "$binary is missing: build it first"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for round in $(seq "$rounds"); do
  echo "round $round of $rounds: $runs runs of each program" >&2
  order=("$baseline" "$program")
  ((round % 2)) || order=("$program" "$baseline")
  hyperfine -N --warmup 100 --runs "$runs" --output null --style none \
    --export-json "$work/round$round.json" "${order[@]}" </dev/null >/dev/null 2>"$work/log" ||
    fail "hyperfine failed: $(cat "$work/log")"
done

python3 - "$work" "$baseline" <<'PYTHON'
import json, pathlib, statistics, sys

work, baseline = sys.argv[1:]
rounds = []  # per round: (the baseline's result, the program's result)
for path in pathlib.Path(work).glob("round*.json"):
    results = json.loads(path.read_text())["results"]
    results.sort(key=lambda result: result["command"] != baseline)
    rounds.append(results)

def summary(index):
    times = [t for results in rounds for t in results[index]["times"]]
    return f"median {statistics.median(times) * 1e3:.3f} ms, min {min(times) * 1e3:.3f}, max {max(times) * 1e3:.3f}"

ratios = [program["median"] / floor["median"] for floor, program in rounds]
print(f"startup-baseline: {summary(0)}")
print(f"eight-queens:     {summary(1)}")
print(f"wall-time ratio: {statistics.median(ratios):.2f} (median of {len(ratios)} rounds, {min(ratios):.2f} to {max(ratios):.2f})")
PYTHON

"$(dirname "${BASH_SOURCE[0]}")/instructions.sh" "$build"
