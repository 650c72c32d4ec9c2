#!/usr/bin/env bash
# Runs one test program many times side by side on a busy machine, to find a
# test whose pass depends on how loaded the machine is.
#
#   bash scripts/soak.sh [--xvfb] PROGRAM FILTER ROUNDS [COPIES]
#
# Each round starts COPIES copies of PROGRAM (default 12) with
# --gtest_filter=FILTER at once, beside twice as many busy processes as the
# machine has cores (BUSY sets another number), and waits for all of them.
# With --xvfb each copy runs under a virtual X server of its own
# (scripts/under-xvfb.sh).  The output of every failed copy is kept under
# SOAK_KEEP (default: a new folder in /tmp) and its path printed, and the
# tests that failed (or ended with keys kept) are counted at the end.  The
# last line counts the copies, "N passed, N failed"; the script fails if any
# did.
#
# A fault that shows once in many runs shows more often with each copy
# running its tests several times (GTEST_REPEAT=4 in the environment) and on
# fewer cores: under `taskset -c 0,1 bash scripts/soak.sh ...` the copies and
# the busy processes share two cores (nproc then counts two).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
xvfb=0
if [ "${1:-}" = "--xvfb" ]; then
  xvfb=1
  shift
fi
[ $# -ge 3 ] || { echo "usage: $0 [--xvfb] PROGRAM FILTER ROUNDS [COPIES]" >&2; exit 2; }
program=$1
filter=$2
rounds=$3
copies=${4:-12}
busy=${BUSY:-$(( 2 * $(nproc) ))}
[ -x "$program" ] || { echo "$program: not an executable" >&2; exit 2; }
keep=${SOAK_KEEP:-$(mktemp -d "${TMPDIR:-/tmp}/brantle-soak-XXXXXX")}
mkdir -p "$keep"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

# The busy processes spin until the script ends, however it ends; copies
# still running when it is stopped end with it.
spinners=()
running=()  # the copies of this round not yet waited for
stop_all() {
  for pid in "${running[@]}" "${spinners[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${running[@]}" "${spinners[@]}"; do wait "$pid" 2>/dev/null; done
}
trap stop_all EXIT
trap 'exit 130' INT TERM
for _ in $(seq "$busy"); do
  setpriv --pdeathsig KILL bash -c 'while :; do :; done' &
  spinners+=($!)
done

passed=0
failed=0
for round in $(seq "$rounds"); do
  pids=()
  for copy in $(seq "$copies"); do
    out="$keep/round$round-copy$copy.log"
    if [ "$xvfb" = 1 ]; then
      bash "$here/under-xvfb.sh" "$program" --gtest_filter="$filter" >"$out" 2>&1 &
    else
      "$program" --gtest_filter="$filter" >"$out" 2>&1 &
    fi
    pids+=($!)
    running[copy]=$!
  done
  round_failed=0
  for i in "${!pids[@]}"; do
    wait "${pids[$i]}"
    status=$?
    unset "running[$((i + 1))]"
    if [ "$status" = 0 ]; then
      passed=$((passed + 1))
      rm -f "$keep/round$round-copy$((i + 1)).log"
    else
      failed=$((failed + 1))
      round_failed=$((round_failed + 1))
      echo "round $round copy $((i + 1)) failed: $keep/round$round-copy$((i + 1)).log"
    fi
  done
  echo "round $round of $rounds: $((copies - round_failed)) of $copies passed"
done
if [ "$failed" = 0 ]; then
  rmdir "$keep" 2>/dev/null
else
  # Which tests failed, and how often, over all the copies.
  grep -h -e '^\[  FAILED  \] [^ ]* (' -e '^\[  KEPT    \]' "$keep"/*.log 2>/dev/null |
    sed -e 's/ ([0-9]* ms)$//' -e 's/ ended with .*//' | sort | uniq -c | sort -rn
fi
echo "soak: $passed passed, $failed failed"
[ "$failed" = 0 ]
