#!/usr/bin/env bash
# A short demonstration pipeline on data the suite makes itself.
set -euo pipefail
bin=${1:-build/bin}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Two rings of 8 nodes joined by one bridge, a weight on every edge.
{
  for i in $(seq 0 7); do echo "$i $(( (i + 1) % 8 )) 1.5"; done
  for i in $(seq 8 15); do echo "$i $(( 8 + (i - 7) % 8 )) 0.5"; done
  echo "3 12 2.0"
} > "$work/rings.txt"

step() { printf '\n== %s\n' "$*"; }

step "degree of every node: kvec"
"$bin/kvec" - < "$work/rings.txt" | paste -sd' '
step "degree and strength of the first four nodes: kvec_w"
"$bin/kvec_w" "$work/rings.txt" | head -4
step "weighted clustering coefficient: triad_w"
"$bin/triad_w" "$work/rings.txt"
step "weighted knn(k): assort_w"
"$bin/assort_w" "$work/rings.txt"
step "distance profile of node 0 (average, eccentricity, histogram): hopstats"
"$bin/hopstats" "$work/rings.txt" 0
step "the five nodes with the largest betweenness: brokerload"
"$bin/brokerload" "$work/rings.txt" | nl -v0 | sort -k2 -g -r | head -5
step "strongly connected components of the edges read as arcs: mutualreach"
"$bin/mutualreach" "$work/rings.txt" SHOW
step "components of node 3: reachsets"
"$bin/reachsets" "$work/rings.txt" 3 ALL
step "elementary cycles by length, up to 8: loopenum"
"$bin/loopenum" "$work/rings.txt" 8 | awk '$2 > 0'
step "communities by label propagation (at most 50 epochs): tagspread"
"$bin/tagspread" ASYNC "$work/rings.txt" 50 2>/dev/null | head -1
