"""graph-tool peers, computing on every core (OpenMP) on a graph already in
memory: each job loads the edge list first, then times its computation
alone and reports it as "compute-seconds: X" on standard error, which the
cases that compare with graph-tool's computation read as its time.

    graphtool_peer.py betweenness FILE
        vertex betweenness over all sources, unnormalised, doubled (ordered
        pairs, as brokerload counts them), "%g" per node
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


if __name__ == "__main__":
    job = sys.argv[1]
    if job == "betweenness":
        betweenness(sys.argv[2])
    else:
        sys.exit("graphtool_peer.py: unknown job " + job)
