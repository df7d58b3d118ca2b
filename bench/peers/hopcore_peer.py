"""graph-tool and networkx peers of hopall and coreness.

    hopcore_peer.py gt-coreness FILE   graph-tool kcore_decomposition, one
                                       line per vertex, like coreness
    hopcore_peer.py gt-hopall FILE     graph-tool distance_histogram (every
                                       core, as OpenMP gives it), printed as
                                       hopall's "hops d count" lines
    hopcore_peer.py nx-hopall FILE     networkx average_shortest_path_length
                                       and diameter, as hopall's "average"
                                       and "diameter" lines (connected graphs)

The graph is read with pandas into graph-tool (every label from 0 to the
largest a vertex). Each mode writes the seconds of its computation alone,
the reading left out, to standard error.
"""
import sys
import time

import numpy as np
import pandas as pd


def read_edges(path):
    src = sys.stdin if path == "-" else path
    e = pd.read_csv(src, sep=" ", header=None, comment="#", usecols=[0, 1],
                    dtype=np.int64, engine="c").to_numpy()
    return e, (int(e.max()) + 1 if len(e) else 0)


def gt_graph(path):
    import graph_tool.all as gt
    e, n = read_edges(path)
    g = gt.Graph(directed=False)
    g.add_vertex(n)
    g.add_edge_list(e)
    return gt, g


def main():
    mode, path = sys.argv[1], sys.argv[2]
    out = sys.stdout
    if mode == "gt-coreness":
        gt, g = gt_graph(path)
        t = time.perf_counter()
        core = gt.kcore_decomposition(g).a
        sys.stderr.write("graph-tool kcore_decomposition: %.3f s\n" % (time.perf_counter() - t))
        out.write("".join("%d\n" % c for c in core))
    elif mode == "gt-hopall":
        gt, g = gt_graph(path)
        t = time.perf_counter()
        counts, bins = gt.distance_histogram(g)
        sys.stderr.write("graph-tool distance_histogram: %.3f s\n" % (time.perf_counter() - t))
        for c, d in zip(counts, bins):
            if d >= 1 and c > 0:
                out.write("hops %d %d\n" % (d, c))
    elif mode == "nx-hopall":
        import networkx as nx
        e, n = read_edges(path)
        G = nx.Graph()
        G.add_nodes_from(range(n))
        G.add_edges_from(map(tuple, e))
        t = time.perf_counter()
        avg = nx.average_shortest_path_length(G)
        diam = nx.diameter(G)
        sys.stderr.write("networkx average_shortest_path_length + diameter: %.3f s\n"
                         % (time.perf_counter() - t))
        out.write("average %.10g\ndiameter %d\n" % (avg, diam))
    else:
        sys.stderr.write("unknown mode %s\n" % mode)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
