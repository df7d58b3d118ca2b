#!/usr/bin/env bash
#SBATCH --job-name=brokerload
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
# brokerload on a Slurm cluster: the graph's sources in R ranges as one job
# array, and the node-by-node sum of the ranges as a job that depends on it.
#
#   scripts/brokerload-slurm.sbatch [-r R] [-w WORKDIR] GRAPH OUTPUT
#
# Run it directly (not through sbatch) on a host that can submit: it counts
# the nodes with the brokerload on PATH, submits the array of R tasks (each
# runs `brokerload GRAPH first last` into WORKDIR/part.I) and the reduction
# (`--dependency=afterok` on the array), which writes the sum to OUTPUT in
# brokerload's own format, one "%g" value per node, and prints the two job
# ids. GRAPH, WORKDIR, OUTPUT, this script and brokerload must be reachable
# under the same paths on every node (a shared file system); WORKDIR
# defaults to OUTPUT.parts. Extra sbatch options (partition, time, account)
# go in SBATCH_* variables or in the #SBATCH lines above.
#
# Each partial output carries six significant digits, so the sum can differ
# from one full run in its sixth digit (by at most about two parts in
# 100,000), as with scripts/brokerload-split.
#
# The array tasks and the reduction call this same file, as
#   brokerload-slurm.sbatch --task GRAPH N R WORKDIR     (SLURM_ARRAY_TASK_ID set)
#   brokerload-slurm.sbatch --reduce N R WORKDIR OUTPUT
set -euo pipefail

usage() { echo "Usage: brokerload-slurm.sbatch [-r R] [-w WORKDIR] GRAPH OUTPUT"; }

case "${1:-}" in
  --task)
    graph=$2 n=$3 r=$4 work=$5
    i=${SLURM_ARRAY_TASK_ID:?the task role runs inside a Slurm job array}
    # The task's brokerload runs on the processors Slurm gave the task.
    export PLEXUS_THREADS=${PLEXUS_THREADS:-${SLURM_CPUS_PER_TASK:-1}}
    brokerload "$graph" $(( i * n / r )) $(( (i + 1) * n / r - 1 )) > "$work/part.$i.tmp"
    mv "$work/part.$i.tmp" "$work/part.$i"
    exit 0 ;;
  --reduce)
    n=$2 r=$3 work=$4 out=$5
    parts=()
    for ((i = 0; i < r; i++)); do
      [ -e "$work/part.$i" ] && [ "$(wc -l < "$work/part.$i")" -eq "$n" ] ||
        { echo "brokerload-slurm: range $i gave no complete output" >&2; exit 1; }
      parts+=("$work/part.$i")
    done
    paste -d' ' "${parts[@]}" | awk '{ s = 0; for (i = 1; i <= NF; i++) s += $i; printf "%g\n", s }' > "$out.tmp"
    mv "$out.tmp" "$out"
    exit 0 ;;
esac

ranges=16 work=""
while [ $# -gt 0 ]; do
  case "$1" in
    -r) [ $# -ge 2 ] || { usage; exit 1; }; ranges=$2; shift 2 ;;
    -w) [ $# -ge 2 ] || { usage; exit 1; }; work=$2; shift 2 ;;
    --help) usage; exit 0 ;;
    -?*) echo "brokerload-slurm: unknown option '$1'" >&2; usage >&2; exit 1 ;;
    *) break ;;
  esac
done
if [ $# -ne 2 ]; then usage; exit 1; fi
[[ "$ranges" =~ ^[1-9][0-9]*$ ]] || { echo "brokerload-slurm: -r takes a whole number of 1 or more, not '$ranges'" >&2; exit 1; }
abs() { case "$1" in /*) echo "$1" ;; *) echo "$PWD/$1" ;; esac; }
graph=$(abs "$1") out=$(abs "$2")
work=$(abs "${work:-$out.parts}")
self=$(abs "$0")
command -v sbatch >/dev/null 2>&1 || { echo "brokerload-slurm: sbatch is not on PATH" >&2; exit 1; }

n=$(brokerload "$graph" 1 0 | wc -l)
[ "$ranges" -le "$n" ] || ranges=$n
if [ "$n" -eq 0 ]; then : > "$out"; exit 0; fi
mkdir -p "$work"
rm -f "$work"/part.*

array=$(sbatch --parsable --array=0-$((ranges - 1)) --output="$work/slurm-%A_%a.out" \
  "$self" --task "$graph" "$n" "$ranges" "$work")
array=${array%%;*}
reduce=$(sbatch --parsable --dependency=afterok:"$array" --job-name=brokerload-sum \
  --output="$work/slurm-%j.out" "$self" --reduce "$n" "$ranges" "$work" "$out")
echo "array job $array ($ranges ranges), reduction job ${reduce%%;*} writes $out"
