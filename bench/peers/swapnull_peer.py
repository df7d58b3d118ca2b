"""Peers of swapnull: graph-tool's random_rewire and python-igraph's rewire.

    swapnull_peer.py graph-tool|igraph GRAPH Q OUT

Reads the edge list GRAPH (pandas), makes Q attempts an edge of
degree-preserving double edge swaps keeping the graph simple, and writes the
edge list "i j" per line to OUT. graph-tool: random_rewire(model=
"configuration", n_iter=Q, edge_sweep=True, no parallel edges, no
self-loops), one sweep being one attempt per edge; igraph: rewire(n=Q*M,
mode="simple"). The time of the rewiring call alone goes to standard error.
"""
import sys
import time

import numpy as np
import pandas as pd


def main():
    if len(sys.argv) != 5:
        sys.exit("usage: swapnull_peer.py graph-tool|igraph GRAPH Q OUT")
    lib, path, q, out = sys.argv[1], sys.argv[2], float(sys.argv[3]), sys.argv[4]
    t0 = time.time()
    e = pd.read_csv(path, sep=" ", header=None, comment="#", usecols=[0, 1],
                    dtype=np.int64).to_numpy()
    n = int(e.max()) + 1
    m = len(e)
    t1 = time.time()
    if lib == "graph-tool":
        import graph_tool.all as gt
        gt.seed_rng(1)
        g = gt.Graph(directed=False)
        g.add_vertex(n)
        g.add_edge_list(e)
        t2 = time.time()
        rejected = gt.random_rewire(g, model="configuration", n_iter=int(q), edge_sweep=True,
                                    parallel_edges=False, self_loops=False)
        t3 = time.time()
        res = g.get_edges()
        info = "%d rejected" % rejected
    elif lib == "igraph":
        import igraph as ig
        ig.set_random_number_generator(None)
        g = ig.Graph(n=n, edges=e.tolist())
        t2 = time.time()
        g.rewire(n=int(q * m), mode="simple")
        t3 = time.time()
        res = np.array(g.get_edgelist(), dtype=np.int64)
        info = ""
    else:
        sys.exit("unknown peer " + lib)
    pd.DataFrame(res).to_csv(out, sep=" ", header=False, index=False)
    t4 = time.time()
    print("%s: read %.2f s, build %.2f s, rewire %.2f s (%d attempts, %s), write %.2f s"
          % (lib, t1 - t0, t2 - t1, t3 - t2, int(q * m), info, t4 - t3), file=sys.stderr)


if __name__ == "__main__":
    main()
