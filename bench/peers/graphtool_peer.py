"""graph-tool peers, computing on every core (OpenMP) on a graph already in
memory: each job loads the edge list first, then times its computation
alone and reports it as "compute-seconds: X" on standard error, which the
cases that compare with graph-tool's computation read as its time.

    graphtool_peer.py betweenness FILE
        vertex betweenness over all sources, unnormalised, doubled (ordered
        pairs, as brokerload counts them), "%g" per node
    graphtool_peer.py outcomp FILE NODE
        label_out_component of NODE in the directed graph: "OUT: %d"
    graphtool_peer.py reachall FILE NODE
        the four components of NODE as reachsets ALL prints them:
        label_in_component (label_out_component on the reversed view),
        label_out_component, label_components undirected and directed,
        the four timed together
    graphtool_peer.py scc FILE
        label_components of the directed graph: the size of every strongly
        connected component, one per line
    graphtool_peer.py distances FILE NODE
        shortest_distance from NODE (the time of that call alone), printed
        as hopstats prints the distance profile
    graphtool_peer.py local_clustering_w FILE
        weighted local clustering (graph-tool's own weighted definition,
        not Barrat's), its mean over the nodes, "%.8f"
    graphtool_peer.py knn_w FILE
        weighted average nearest-neighbour degree by degree
        (avg_neighbor_corr, "total"), one "k mean" line per degree
"""
import sys
import time


def load(name, directed):
    import numpy as np
    import graph_tool.all as gt
    edges = np.loadtxt(name, dtype=np.int64, ndmin=2, usecols=(0, 1))
    g = gt.Graph(directed=directed)
    n = int(edges.max()) + 1 if len(edges) else 0
    g.add_vertex(n)
    g.add_edge_list(edges)
    return g


def betweenness(name):
    import graph_tool.all as gt
    g = load(name, False)
    t = time.perf_counter()
    vb, _ = gt.betweenness(g, norm=False)
    spent = time.perf_counter() - t
    a = vb.a
    sys.stdout.write("".join("%g\n" % (2 * x) for x in a))
    sys.stderr.write("compute-seconds: %.6f\n" % spent)


def outcomp(name, node):
    import graph_tool.all as gt
    g = load(name, True)
    t = time.perf_counter()
    c = gt.label_out_component(g, g.vertex(node))
    spent = time.perf_counter() - t
    sys.stdout.write("OUT: %d\n" % int(c.a.sum()))
    sys.stderr.write("compute-seconds: %.6f\n" % spent)


def reachall(name, node):
    import graph_tool.all as gt
    g = load(name, True)
    v = g.vertex(node)
    t = time.perf_counter()
    cin = gt.label_out_component(gt.GraphView(g, reversed=True), v)
    cout = gt.label_out_component(g, v)
    weak, weak_sizes = gt.label_components(g, directed=False)
    strong, strong_sizes = gt.label_components(g, directed=True)
    spent = time.perf_counter() - t
    sys.stdout.write("IN: %d\nOUT: %d\nWCC: %d\nSCC: %d\n" % (
        int(cin.a.sum()), int(cout.a.sum()), int(weak_sizes[weak.a[node]]),
        int(strong_sizes[strong.a[node]])))
    sys.stderr.write("compute-seconds: %.6f\n" % spent)


def scc(name):
    import graph_tool.all as gt
    g = load(name, True)
    t = time.perf_counter()
    _, sizes = gt.label_components(g, directed=True)
    spent = time.perf_counter() - t
    sys.stdout.write("".join("%d\n" % x for x in sizes))
def load_pairs(name, directed):
    """load() through pandas' C parser where it is installed: numpy's
    loadtxt takes minutes on 10M lines. Comments and blank lines are
    skipped as by the suite's readers; further columns are ignored."""
    try:
        import pandas as pd
    except ImportError:
        return load(name, directed)
    import numpy as np
    import graph_tool.all as gt
    frame = pd.read_csv(name, sep=r"\s+", header=None, usecols=[0, 1], comment="#",
                        dtype=np.int64, engine="c")
    edges = frame.to_numpy()
    g = gt.Graph(directed=directed)
    n = int(edges.max()) + 1 if len(edges) else 0
    g.add_vertex(n)
    g.add_edge_list(edges)
    return g


def distances(name, node):
    import numpy as np
    import graph_tool.all as gt
    g = load_pairs(name, False)
    n = g.num_vertices()
    t = time.perf_counter()
    dist = gt.shortest_distance(g, g.vertex(node))
    spent = time.perf_counter() - t
    d = np.asarray(dist.a, dtype=np.int64)
    # Unreachable nodes come back as the largest int32; they count at
    # distance N.
    unreached = int(np.count_nonzero(d > n))
    reached = d[d <= n]
    largest = int(reached.max()) if len(reached) else 0
    hist = np.bincount(reached, minlength=largest + 1)
    total = int(reached.sum()) + unreached * n
    out = ["%g" % (total / (n - 1)) if n > 1 else "-nan", "%g" % (n if unreached else largest)]
    out += ["%g" % hist[k] for k in range(1, largest + 1)]
    if unreached:
        out += ["0"] * (n - 1 - largest)
        out.append("%g" % unreached)
    sys.stdout.write(" ".join(out) + "\n")
def load_weighted(name):
    """The weighted edge list FILE (I J W per line) as an undirected graph
    and its weight property."""
    import numpy as np
    import graph_tool.all as gt
    e = np.loadtxt(name, ndmin=2)
    g = gt.Graph(directed=False)
    g.add_vertex(int(e[:, :2].max()) + 1 if len(e) else 0)
    w = g.new_ep("double")
    g.add_edge_list(np.column_stack([e[:, 0], e[:, 1], e[:, 2]]), eprops=[w])
    return g, w


def local_clustering_w(name):
    import graph_tool.all as gt
    g, w = load_weighted(name)
    t = time.perf_counter()
    c = gt.local_clustering(g, weight=w)
    spent = time.perf_counter() - t
    sys.stdout.write("%.8f\n" % c.a.mean())
    sys.stderr.write("compute-seconds: %.6f\n" % spent)


def knn_w(name):
    import graph_tool.all as gt
    g, w = load_weighted(name)
    t = time.perf_counter()
    h = gt.avg_neighbor_corr(g, "total", "total", weight=w)
    spent = time.perf_counter() - t
    sys.stdout.write("".join("%d %g\n" % (k, m) for k, m in zip(h[2], h[0])))
    sys.stderr.write("compute-seconds: %.6f\n" % spent)


if __name__ == "__main__":
    job = sys.argv[1]
    if job == "betweenness":
        betweenness(sys.argv[2])
    elif job == "outcomp":
        outcomp(sys.argv[2], int(sys.argv[3]))
    elif job == "reachall":
        reachall(sys.argv[2], int(sys.argv[3]))
    elif job == "scc":
        scc(sys.argv[2])
    elif job == "distances":
        distances(sys.argv[2], int(sys.argv[3]))
    elif job == "local_clustering_w":
        local_clustering_w(sys.argv[2])
    elif job == "knn_w":
        knn_w(sys.argv[2])
    else:
        sys.exit("graphtool_peer.py: unknown job " + job)
