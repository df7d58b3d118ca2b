"""swapnull against graph-tool's random_rewire and python-igraph's rewire:
10 attempts an edge of degree-preserving double edge swaps on a random
graph of 1M nodes and 10M edges, and on a heavy-tailed graph in the shape
of the Internet's AS maps (as-22july06, scaled up to 1M nodes), whose hub
has more than 10^4 neighbours. Every side reads the edge list, rewires and
writes the result; the peers also print the time of their rewiring call
alone on standard error (in bench/out/.../peer.err). The checks: both
outputs simple, with the input's degrees."""
import os

from benchlib import Case, Target, dataset, dataset_path

ER = dataset("er10m_simple", gen=["gnm", 1000000, 10000000, 31, "simple"],
             description="1M nodes, 10M distinct random edges")


def _heavy(path):
    """A Chung-Lu graph: 3M endpoint pairs drawn with probabilities
    proportional to w_i = i^(-1/(gamma - 1)), gamma = 2.1, on 1M nodes
    (labels shuffled), self-loops and repeated pairs dropped. The degrees
    then follow P(k) ~ k^-2.1, as in the AS maps, and the largest is about
    10^5."""
    import numpy as np
    rng = np.random.default_rng(22)
    n, draws, gamma = 1000000, 3000000, 2.1
    w = np.arange(1, n + 1, dtype=np.float64) ** (-1.0 / (gamma - 1.0))
    cdf = np.cumsum(w / w.sum())
    u = np.minimum(np.searchsorted(cdf, rng.random(draws)), n - 1)
    v = np.minimum(np.searchsorted(cdf, rng.random(draws)), n - 1)
    label = rng.permutation(n)
    u, v = label[u], label[v]
    keep = u != v
    a, b = np.minimum(u, v)[keep], np.maximum(u, v)[keep]
    _, first = np.unique(a * n + b, return_index=True)
    first.sort()
    np.savetxt(path, np.stack([a[first], b[first]], axis=1), fmt="%d")


HEAVY = dataset("heavy1m", func=_heavy,
                description="1M-node power-law graph (gamma 2.1), hub above 10^4")


def _load(path):
    import numpy as np
    import pandas as pd
    return pd.read_csv(path, sep=" ", header=None, comment="#", usecols=[0, 1],
                       dtype=np.int64).to_numpy()


def _degrees_and_simple(e, n):
    import numpy as np
    deg = np.bincount(e.ravel(), minlength=n)
    a, b = np.minimum(e[:, 0], e[:, 1]), np.maximum(e[:, 0], e[:, 1])
    simple = bool((a != b).all()) and len(np.unique(a * n + b)) == len(e)
    return deg, simple


def _check(data):
    def check(ours, peer, ours_tmp, peer_tmp):
        import numpy as np
        src = _load(dataset_path(data))
        n = int(src.max()) + 1
        want, _ = _degrees_and_simple(src, n)
        for side, path in (("ours", ours), ("peer", os.path.join(peer_tmp, "edges.txt"))):
            e = _load(path)
            deg, simple = _degrees_and_simple(e, n)
            if not simple:
                return "%s: not simple" % side
            if not np.array_equal(deg, want):
                return "%s: degrees not kept" % side
            if side == "ours" and (e == src).all(axis=1).mean() > 0.5:
                return "ours: more than half of the edges unchanged"
        return None
    return check


PEER = ["{python}", "{peers}/swapnull_peer.py"]
# graph-tool's job also reports its rewiring call alone as "compute-seconds",
# which the report shows beside the whole run.
PEERS = {"graph-tool": ["{python}", "{peers}/graphtool_peer.py", "rewire"],
         "igraph": PEER + ["igraph"]}

CASES = []
for data, edges in ((ER, 10000000), (HEAVY, 2609807)):
    for peer in ("graph-tool", "igraph"):
        CASES.append(Case(
            "swapnull %s 10 vs %s" % (data, peer),
            ["env", "PLEXUS_SEED=1", "{bin}/swapnull", "{data:%s}" % data, "10"],
            peer=PEERS[peer] + ["{data:%s}" % data, "10", "{tmp}/edges.txt"],
            target=Target(speedup=2), check=_check(data), repeat=1, timeout=3600,
            slow=True, edges=edges,
            note="10 x M attempts on both sides; the peer's rewiring call alone: "
                 + ("in the report" if peer == "graph-tool" else "peer.err")))
