"""hopstats and brokerload against igraph (bench/peers/paths_peer.c)."""
from benchlib import Case, Target, dataset, same_bytes, same_numbers

dataset("sp25k", gen=["gnm", 5000, 25000, 11, "simple"],
        description="5k nodes, 25k edges, simple")
dataset("ba5k", gen=["ba", 5000, 3, 12],
        description="scale-free, 5k nodes, m=3")


def _write_path(path):
    """An undirected path 0 - 1 - ... - 999999."""
    n = 1000000
    with open(path, "w") as f:
        f.write("".join("%d %d\n" % (i, i + 1) for i in range(n - 1)))


dataset("path1m", func=_write_path, description="path of 1M nodes")

# igraph's betweenness counts unordered pairs; the peer prints it doubled,
# which is brokerload's full range on a simple graph. Both print "%g", so
# the values agree to the sixth digit.
_betweenness_check = same_numbers(rel=2e-5, abs_=1e-9)

CASES = [
    Case("hopstats er10m",
         ["{bin}/hopstats", "{data:er10m}", "0"],
         peer=["{peers}/paths_peer", "distances", "{data:er10m}", "0"],
         target=Target(speedup=30), check=same_bytes, repeat=3,
         note="peer: igraph_read_graph_edgelist + igraph_distances from node 0"),
    Case("hopstats er10m vs kvec",
         ["{bin}/hopstats", "{data:er10m}", "0"],
         target=Target(within=("kvec er10m", 1.5)), repeat=5),
    Case("hopstats path1m",
         ["{bin}/hopstats", "{data:path1m}", "0"],
         peer=["{peers}/paths_peer", "distances", "{data:path1m}", "0"],
         check=same_bytes, repeat=3,
         note="a million levels: the passes over the edges give way to lists"),
    # Quick side-by-side runs of the full betweenness on smaller graphs,
    # which igraph keeps in cache as well as we do.
    Case("brokerload sp25k",
         ["{bin}/brokerload", "{data:sp25k}"],
         peer=["{peers}/paths_peer", "betweenness", "{data:sp25k}"],
         target=Target(speedup=3, aim=True), check=_betweenness_check, repeat=3),
    Case("brokerload ba5k",
         ["{bin}/brokerload", "{data:ba5k}"],
         peer=["{peers}/paths_peer", "betweenness", "{data:ba5k}"],
         target=Target(speedup=3, aim=True), check=_betweenness_check, repeat=3),
    # The graphs of 20000 nodes: igraph takes minutes on each (make bench
    # FILTER=brokerload, or --slow).
    Case("brokerload sp100k",
         ["{bin}/brokerload", "{data:sp100k}"],
         peer=["{peers}/paths_peer", "betweenness", "{data:sp100k}"],
         target=Target(speedup=5), check=_betweenness_check, repeat=1, timeout=1200,
         slow=True, note="all 20000 sources; igraph_betweenness doubled"),
    Case("brokerload ba20k",
         ["{bin}/brokerload", "{data:ba20k}"],
         peer=["{peers}/paths_peer", "betweenness", "{data:ba20k}"],
         target=Target(speedup=5), check=_betweenness_check, repeat=1, timeout=1200,
         slow=True, note="all 20000 sources; igraph_betweenness doubled"),
    # On every core: brokerload against graph-tool's betweenness computing
    # alone (OpenMP, every core, the graph already loaded), and against
    # itself on one thread.
    Case("brokerload sp100k one thread",
         ["env", "PLEXUS_THREADS=1", "{bin}/brokerload", "{data:sp100k}"],
         repeat=1, timeout=1200, slow=True),
    Case("brokerload sp100k every core",
         ["{bin}/brokerload", "{data:sp100k}"],
         peer=["{python}", "{peers}/graphtool_peer.py", "betweenness", "{data:sp100k}"],
         target=Target(speedup=5, within=("brokerload sp100k one thread", 0.1)),
         check=_betweenness_check, repeat=3, timeout=1200, slow=True, peer_compute_only=True,
         note="peer: graph-tool betweenness computing alone on every core, doubled"),
    Case("brokerload ba20k one thread",
         ["env", "PLEXUS_THREADS=1", "{bin}/brokerload", "{data:ba20k}"],
         repeat=1, timeout=1200, slow=True),
    Case("brokerload ba20k every core",
         ["{bin}/brokerload", "{data:ba20k}"],
         peer=["{python}", "{peers}/graphtool_peer.py", "betweenness", "{data:ba20k}"],
         target=Target(speedup=5, within=("brokerload ba20k one thread", 0.1)),
         check=_betweenness_check, repeat=3, timeout=1200, slow=True, peer_compute_only=True,
         note="peer: graph-tool betweenness computing alone on every core, doubled"),
    # The whole run, reading included, on every core, against graph-tool's
    # search from one node on the graph it has already loaded.
    Case("hopstats er10m graph-tool",
         ["{bin}/hopstats", "{data:er10m}", "0"],
         peer=["{python}", "{peers}/graphtool_peer.py", "distances", "{data:er10m}", "0"],
         target=Target(speedup=4), check=same_bytes, repeat=5, peer_compute_only=True,
         note="peer: graph-tool shortest_distance from node 0 computing alone, printed as hopstats prints"),
]
