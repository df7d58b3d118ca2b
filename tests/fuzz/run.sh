#!/usr/bin/env bash
# Runs the fuzz targets of a fuzz build for a set time each and prints the
# executions of each.
#   run.sh BUILD_DIR SECONDS [TARGET...]     (all targets when none named)
# FUZZ_JOBS (default 4) targets run at a time. Each target starts from its
# seed sets (the "// Seeds:" line of its source) and its regression inputs,
# and keeps what it finds in BUILD_DIR/fuzz-corpus/NAME, so that a later
# run goes on from there. A finding is written to
# BUILD_DIR/fuzz-findings/NAME/ and fails the run; once it is fixed, keep
# the input in regress/NAME/.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$1"
seconds="$2"
shift 2
jobs="${FUZZ_JOBS:-4}"
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for src in "$here"/*_fuzz.cpp; do
    n="$(basename "$src" .cpp)"
    names+=("${n%_fuzz}")
  done
fi

# One target; its summary line goes to fuzz-findings/NAME.result.
run_one() {
  local name="$1"
  local exe="$build/fuzz/${name}_fuzz"
  local corpus="$build/fuzz-corpus/$name"
  local findings="$build/fuzz-findings/$name"
  local log="$build/fuzz-findings/$name.log"
  local result="$build/fuzz-findings/$name.result"
  mkdir -p "$corpus" "$findings"
  if [ ! -x "$exe" ]; then
    echo "$name: $exe has not been built  FAILED" >"$result"
    return
  fi
  local dirs=() s
  for s in $(sed -n '1s|^// Seeds:||p' "$here/${name}_fuzz.cpp"); do dirs+=("$here/seeds/$s"); done
  [ -d "$here/regress/$name" ] && dirs+=("$here/regress/$name")
  # What the target itself prints (the readers' messages) is dropped;
  # libFuzzer and the sanitizers still report.
  "$exe" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=4096 \
    -dict="$here/plexus.dict" -close_fd_mask=3 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$corpus" "${dirs[@]}" >"$log" 2>&1
  local status=$?
  local execs
  execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  local line
  line="$(printf '%-16s %10s executions in %4ss, corpus %5s' "$name" "${execs:-?}" "$seconds" \
    "$(ls "$corpus" | wc -l)")"
  [ $status -ne 0 ] && line="$line  FAILED (status $status): $log"
  echo "$line" >"$result"
}

mkdir -p "$build/fuzz-findings"
running=0
for name in "${names[@]}"; do
  rm -f "$build/fuzz-findings/$name.result"
  run_one "$name" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

failed=0
: >"$build/fuzz-summary.txt"
for name in "${names[@]}"; do
  r="$build/fuzz-findings/$name.result"
  [ -f "$r" ] || echo "$name: no result  FAILED" >"$r"
  cat "$r" | tee -a "$build/fuzz-summary.txt"
  grep -q FAILED "$r" && failed=1
done
if [ $failed -ne 0 ]; then
  echo "fuzz: a target failed or found something; see the logs named above" >&2
  exit 1
fi
