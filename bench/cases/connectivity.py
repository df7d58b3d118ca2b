"""mutualreach, reachsets and loopenum against igraph and networkx."""
import os
import shutil
import subprocess

import benchlib
from benchlib import Case, Target, dataset, same_bytes, same_lines_unordered


def _write_path(path):
    """A directed path 0 -> 1 -> ... -> 9999999."""
    n = 10000000
    with open(path, "w") as f:
        step = 100000
        for lo in range(0, n - 1, step):
            hi = min(lo + step, n - 1)
            f.write("".join("%d %d\n" % (i, i + 1) for i in range(lo, hi)))


dataset("dpath10m", func=_write_path, description="directed path of 10M nodes")


def _write_ring(path):
    """A ring of 1M nodes: 0 - 1 - ... - 999999 - 0."""
    n = 1000000
    with open(path, "w") as f:
        f.write("".join("%d %d\n" % (i, (i + 1) % n) for i in range(n)))


dataset("ring1m", func=_write_ring, description="ring of 1M nodes")


def _networkx_python():
    """An interpreter whose networkx has simple_cycles(length_bound=...)
    (networkx 3.1 on), preferring the Debian one; the Debian one otherwise,
    where the peer falls back to the bounded search written in Python."""
    candidates = [benchlib.PYTHON]
    other = shutil.which("python3")
    if other and os.path.realpath(other) != os.path.realpath(benchlib.PYTHON):
        candidates.append(other)
    probe = ("import inspect, networkx; "
             "raise SystemExit(0 if 'length_bound' in "
             "inspect.signature(networkx.simple_cycles).parameters else 1)")
    for exe in candidates:
        try:
            if subprocess.run([exe, "-c", probe], capture_output=True, timeout=60).returncode == 0:
                return exe
        except (OSError, subprocess.SubprocessError):
            pass
    return benchlib.PYTHON


CASES = [
    Case("mutualreach d5m",
         ["{bin}/mutualreach", "{data:d5m}"],
         peer=["{python}", "{peers}/connectivity_peer.py", "scc", "{data:d5m}"],
         target=Target(speedup=15), check=same_lines_unordered, repeat=3,
         note="peer: python-igraph Read_Edgelist + connected_components(mode='strong'); "
              "same component sizes"),
    Case("mutualreach d5m igraph-c",
         ["{bin}/mutualreach", "{data:d5m}"],
         peer=["{peers}/connectivity_peer", "scc", "{data:d5m}"],
         check=same_lines_unordered, repeat=3),
    Case("mutualreach d5m SHOW",
         ["{bin}/mutualreach", "{data:d5m}", "SHOW"], repeat=3),
    Case("reachsets d5m ALL",
         ["{bin}/reachsets", "{data:d5m}", "0", "ALL"],
         target=Target(within=("mutualreach d5m", 5)), repeat=3,
         note="one reading, four breadth-first searches"),
    Case("mutualreach dpath10m",
         ["{bin}/mutualreach", "{data:dpath10m}"], repeat=3,
         note="ten million nodes in one search path"),
    Case("loopenum ring1m",
         ["{bin}/loopenum", "{data:ring1m}"], repeat=3,
         note="no length limit: one search a million nodes deep, then the path left"),
    Case("loopenum small60 8",
         ["{bin}/loopenum", "{data:small60}", "8"],
         peer=[_networkx_python(), "{peers}/connectivity_peer.py", "cycles", "{data:small60}",
               "8"],
         target=Target(speedup=10), check=same_bytes, repeat=5,
         note="peer: networkx simple_cycles(length_bound=8) on the symmetric DiGraph"),
    # graph-tool computing alone on every core (OpenMP, the graph already
    # loaded) against the whole run, reading included.
    Case("reachsets d5m OUT graph-tool",
         ["{bin}/reachsets", "{data:d5m}", "0", "OUT"],
         peer=["{python}", "{peers}/graphtool_peer.py", "outcomp", "{data:d5m}", "0"],
         target=Target(speedup=3), check=same_bytes, repeat=5, peer_compute_only=True,
         note="peer: graph-tool label_out_component from node 0 computing alone"),
    Case("reachsets d5m ALL graph-tool",
         ["{bin}/reachsets", "{data:d5m}", "0", "ALL"],
         peer=["{python}", "{peers}/graphtool_peer.py", "reachall", "{data:d5m}", "0"],
         target=Target(speedup=3), check=same_bytes, repeat=5, peer_compute_only=True,
         note="peer: graph-tool label_in_component (reversed view), label_out_component, "
              "label_components undirected and directed, timed together"),
    Case("mutualreach d5m graph-tool",
         ["{bin}/mutualreach", "{data:d5m}"],
         peer=["{python}", "{peers}/graphtool_peer.py", "scc", "{data:d5m}"],
         target=Target(speedup=3), check=same_lines_unordered, repeat=5,
         peer_compute_only=True,
         note="peer: graph-tool label_components(directed=True) computing alone"),
]
