"""hopall and coreness against igraph, graph-tool and networkx
(bench/peers/hopcore_peer.c and hopcore_peer.py)."""
from benchlib import Case, Target, dataset, same_bytes

dataset("hop20k", gen=["gnm", 20000, 200000, 42],
        description="20k nodes, 200k random edges")
dataset("hop100k", gen=["gnm", 100000, 1000000, 41],
        description="100k nodes, 1M random edges")
dataset("hopba5k", gen=["ba", 5000, 3, 43],
        description="grown scale-free graph, 5k nodes, m = 3 (connected, for networkx)")


def _report_lines(path, keys):
    out = []
    with open(path) as f:
        for line in f:
            w = line.split()
            if w and w[0] in keys:
                out.append(w)
    return out


def _same_hops(rel):
    """The "hops d count" lines of both, counts equal within rel (graph-tool
    on several threads does not always give its own one-thread counts)."""
    def check(ours, peer):
        a, b = _report_lines(ours, ("hops",)), _report_lines(peer, ("hops",))
        if len(a) != len(b):
            return "%d vs %d distances" % (len(a), len(b))
        for x, y in zip(a, b):
            if x[1] != y[1] or abs(int(x[2]) - int(y[2])) > rel * max(int(x[2]), int(y[2])):
                return "%s vs %s" % (" ".join(x), " ".join(y))
        return None
    return check


def _same_average(ours, peer):
    a = dict(_report_lines(ours, ("average", "diameter")))
    b = dict(_report_lines(peer, ("average", "diameter")))
    return None if a == b else "%r vs %r" % (a, b)


CASES = [
    Case("coreness er10m",
         ["{bin}/coreness", "{data:er10m}"],
         peer=["{peers}/hopcore_peer", "coreness", "{data:er10m}"],
         target=Target(speedup=3, growth=("scale triad_w er10m", 1.0)), check=same_bytes,
         repeat=3, edges=10000000,
         note="peer: igraph_read_graph_edgelist + igraph_coreness; memory per edge at most triad_w's"),
    Case("coreness er10m graph-tool",
         ["{bin}/coreness", "{data:er10m}"],
         peer=["{python}", "{peers}/graphtool_peer.py", "coreness", "{data:er10m}"],
         check=same_bytes, repeat=3, peer_compute_only=True,
         note="peer: pandas read + graph-tool kcore_decomposition; the report gives its "
              "whole run and the decomposition alone, which is to be above our whole run"),
    Case("hopall hop20k",
         ["{bin}/hopall", "{data:hop20k}"],
         peer=["{peers}/hopcore_peer", "hopall", "{data:hop20k}"],
         target=Target(speedup=10), check=same_bytes, repeat=1, timeout=600,
         note="peer: igraph_path_length_hist, doubled to ordered pairs"),
    Case("hopall hopba5k networkx",
         ["{bin}/hopall", "{data:hopba5k}"],
         peer=["{python}", "{peers}/hopcore_peer.py", "nx-hopall", "{data:hopba5k}"],
         target=Target(speedup=10), check=_same_average, repeat=1, timeout=600,
         note="peer: networkx average_shortest_path_length + diameter"),
    Case("hopall hop100k",
         ["{bin}/hopall", "{data:hop100k}"],
         peer=["{peers}/hopcore_peer", "hopall", "{data:hop100k}"],
         target=Target(speedup=10), check=same_bytes, repeat=1, timeout=3600, slow=True,
         note="all 100000 sources; peer: igraph_path_length_hist (minutes)"),
    Case("hopall hop100k graph-tool",
         ["{bin}/hopall", "{data:hop100k}"],
         peer=["{python}", "{peers}/graphtool_peer.py", "hopall", "{data:hop100k}"],
         target=Target(speedup=2, aim=True), check=_same_hops(1e-3), repeat=1, timeout=3600,
         slow=True,
         note="peer: graph-tool distance_histogram on every core (OpenMP); the target "
              "judges its whole run, the report also gives the histogram alone"),
    Case("hopall hop20k graph-tool",
         ["{bin}/hopall", "{data:hop20k}"],
         peer=["{python}", "{peers}/graphtool_peer.py", "hopall", "{data:hop20k}"],
         check=_same_hops(1e-3), repeat=3, timeout=600, peer_compute_only=True,
         note="peer: graph-tool distance_histogram over every source, every core"),
    Case("hopall er10m SAMPLE 64",
         ["{bin}/hopall", "{data:er10m}", "SAMPLE", "64"],
         target=Target(growth=("scale triad_w er10m", 5.0)), repeat=3, edges=10000000,
         note="one batch of 64 sources on 10M edges: the memory per edge at most triad_w's"),
]
