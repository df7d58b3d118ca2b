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

# Random networks, drawn reproducibly with a fixed seed.
export PLEXUS_SEED=2026
step "a grown scale-free network of 20000 nodes (talentgrow), its degrees fitted by a power law: gamma x_min ks"
"$bin/talentgrow" 20000 3 3 > "$work/grown.txt"
"$bin/kvec" "$work/grown.txt" | "$bin/tailgauge" - 2>/dev/null
step "its clustering, and that of a null model with the same degrees (stubwire)"
"$bin/triad_w" "$work/grown.txt"
"$bin/kvec" "$work/grown.txt" | "$bin/stubwire" - 100 2>/dev/null > "$work/null.txt"
"$bin/triad_w" "$work/null.txt"
step "a power-law degree sequence (taildraw), drawn until its sum is even, wired into a multigraph (stubmulti): edges"
seed=1
until PLEXUS_SEED=$seed "$bin/taildraw" -2.5 1 100 1000 > "$work/seq.txt"; do seed=$((seed + 1)); done
"$bin/stubmulti" "$work/seq.txt" | wc -l
step "distance profile of node 0 in G(N,K) and G(N,p) graphs of 1000 nodes (fixnet, flipnet)"
"$bin/fixnet" 1000 5000 | "$bin/hopstats" - 0
"$bin/flipnet" 1000 0.01 | "$bin/hopstats" - 0
step "a hidden-variable graph with the degree correlations of the grown one (latentlink): edges"
"$bin/latentlink" "$work/grown.txt" | wc -l
step "mean clustering of the grown graph and of a rewiring that keeps every degree (swapnull)"
"$bin/triad_w" "$work/grown.txt"
"$bin/swapnull" "$work/grown.txt" 2> /dev/null | "$bin/triad_w" -
