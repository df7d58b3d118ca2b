#!/usr/bin/env bash
# Builds the benchmark tree, installs the igraph peers when possible and
# runs bench/bench.py: every micro-benchmark and every case of bench/cases.
#
#   bash bench/run.sh [FILTER...]     (make bench FILTER=...)
#
# FILTER: regular expressions selecting cases and micro-benchmarks by name.
# Options of bench.py (--repeat N, --no-peers, --no-micro, --list) pass
# through.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build-bench"
jobs=$(nproc 2>/dev/null || echo 2)
python=/usr/bin/python3
[ -x "$python" ] || python=python3

# Peers: igraph for C, and the Debian interpreter's igraph, networkx and
# graph-tool (with pandas to read its input).
peer_packages=(libigraph-dev python3-igraph python3-networkx python3-graph-tool python3-pandas pkg-config)
missing=()
for p in "${peer_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    echo "bench: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    if apt-get update -qq >/dev/null && apt-get install -y -qq "${missing[@]}" >/dev/null; then
      missing=()
    else
      echo "bench: apt-get failed; peers that need ${missing[*]} are skipped"
    fi
  else
    echo "bench: not root, cannot install ${missing[*]}; peer runs are skipped"
  fi
fi
if [ ${#missing[@]} -gt 0 ]; then
  export PLEXUS_BENCH_PEERS=0
fi

# One run at a time per build tree: a second run would rebuild the programs
# under the first one and disturb its timings.
mkdir -p "$build"
exec 9>"$build/.bench-lock"
if ! flock -n 9; then
  echo "bench: another benchmark run is using $build; waiting for it"
  flock 9
fi

echo "bench: building $build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DPLEXUS_BENCH=ON -DPLEXUS_TESTS=OFF >/dev/null
cmake --build "$build" -j "$jobs" >/dev/null

export PLEXUS_BENCH_BUILD="$build"
exec "$python" "$root/bench/bench.py" "$@"
