"""graph-tool peers, computing on every core (OpenMP) on a graph already in
memory: each job loads the edge list first, then times its computation
alone and reports it as "compute-seconds: X" on standard error, which the
cases that compare with graph-tool's computation read as its time.

    graphtool_peer.py betweenness FILE
        vertex betweenness over all sources, unnormalised, doubled (ordered
        pairs, as brokerload counts them), "%g" per node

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
    elif job == "local_clustering_w":
        local_clustering_w(sys.argv[2])
    elif job == "knn_w":
        knn_w(sys.argv[2])
    else:
        sys.exit("graphtool_peer.py: unknown job " + job)
