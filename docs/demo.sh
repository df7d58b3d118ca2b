#!/usr/bin/env bash
# A short demonstration pipeline on data the suite makes itself.
set -euo pipefail
bin=${1:-build/bin}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A ring of 12 nodes with a few chords and a weight on every edge.
for i in $(seq 0 11); do echo "$i $(( (i + 1) % 12 )) 1.5"; done > "$work/ring.txt"
printf '0 6 2.0\n3 9 0.5\n' >> "$work/ring.txt"

echo "== degree of every node (kvec)"
cat "$work/ring.txt" | "$bin/kvec" - | paste -sd' '
echo "== degree and strength (kvec_w), first four nodes"
"$bin/kvec_w" "$work/ring.txt" | head -4
