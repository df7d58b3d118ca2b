"""triad_w and assort_w against igraph, and triad_w against the literal
node loop (every w(i, h) by a scan of the list of i)."""
import math

from benchlib import Case, Target, dataset, same_bytes

# igraph's Barrat transitivity and its weighted knn refuse multigraphs, so
# the large case uses simple graphs.
dataset("w5m_simple", gen=["gnm", 1000000, 5000000, 11, "weighted", "simple"],
        description="1M nodes, 5M weighted edges, simple")


def same_values(rel, abs_):
    """Same lines and fields; numbers equal up to the tolerances, and a NaN
    matches a NaN whatever its sign."""
    def check(ours, peer):
        with open(ours) as a, open(peer) as b:
            x = a.read().split("\n")
            y = b.read().split("\n")
        if len(x) != len(y):
            return "%d vs %d lines" % (len(x), len(y))
        for n, (s, t) in enumerate(zip(x, y), 1):
            fs, ft = s.split(), t.split()
            if len(fs) != len(ft):
                return "line %d: %r vs %r" % (n, s, t)
            for u, v in zip(fs, ft):
                if u == v:
                    continue
                try:
                    fu, fv = float(u), float(v)
                except ValueError:
                    return "line %d: %r vs %r" % (n, s, t)
                if math.isnan(fu) and math.isnan(fv):
                    continue
                if not math.isclose(fu, fv, rel_tol=rel, abs_tol=abs_):
                    return "line %d: %r vs %r" % (n, s, t)
        return None
    return check


CASES = [
    Case("triad_w w5m_simple",
         ["{bin}/triad_w", "{data:w5m_simple}"],
         peer=["{peers}/measures_w_peer", "barrat", "{data:w5m_simple}"],
         target=Target(speedup=5), check=same_values(1e-6, 2e-8), repeat=3),
    Case("assort_w w5m_simple",
         ["{bin}/assort_w", "{data:w5m_simple}"],
         peer=["{peers}/measures_w_peer", "knn", "{data:w5m_simple}"],
         target=Target(speedup=5), check=same_values(1e-9, 1e-12), repeat=3),
    Case("triad_w dense2k igraph",
         ["{bin}/triad_w", "{data:dense2k}"],
         peer=["{peers}/measures_w_peer", "barrat", "{data:dense2k}"],
         check=same_values(1e-6, 2e-8), repeat=3),
    # The literal loop scans the list of i for every wedge: 2e12 steps here,
    # about half an hour.
    Case("triad_w dense2k literal",
         ["{bin}/triad_w", "{data:dense2k}"],
         peer=["{peers}/measures_w_peer", "triad_literal", "{data:dense2k}"],
         target=Target(speedup=100), check=same_bytes, repeat=1, timeout=5400, slow=True,
         note="the peer is the node loop as written, run once (about 30 minutes)"),
    # On every core against graph-tool computing alone on the graph it has
    # loaded. The two define the weighted coefficients differently (graph-tool
    # neither Barrat's clustering nor the mean of the per-node knn), so the
    # outputs are not compared.
    Case("triad_w w5m_simple graph-tool",
         ["{bin}/triad_w", "{data:w5m_simple}"],
         peer=["{python}", "{peers}/graphtool_peer.py", "local_clustering_w",
               "{data:w5m_simple}"],
         target=Target(speedup=2), repeat=5, peer_compute_only=True,
         note="peer: graph-tool local_clustering(weight) computing alone on every core"),
    Case("assort_w w5m_simple graph-tool",
         ["{bin}/assort_w", "{data:w5m_simple}"],
         peer=["{python}", "{peers}/graphtool_peer.py", "knn_w", "{data:w5m_simple}"],
         target=Target(speedup=2), repeat=5, peer_compute_only=True,
         note="peer: graph-tool avg_neighbor_corr(weight) computing alone on every core"),
]
