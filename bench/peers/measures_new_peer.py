"""python-igraph (and numpy) peers of kvec_io, kdist, assort_r and clust_k.

    measures_new_peer.py kvec_io FILE      degree(mode="in"), degree(mode="out")
                                           of the directed graph, "k_in k_out"
    measures_new_peer.py kdist FILE        numpy.unique of the first column:
                                           "k n_k P(k) P(K>=k)"
    measures_new_peer.py assort_r FILE [DIR]
                                           assortativity_degree(directed=...)
    measures_new_peer.py clust_k FILE      transitivity_local_undirected(
                                           mode="zero") averaged per degree
                                           k >= 2: "k C(k) n_k" (a simple
                                           graph; a third column is ignored)
"""
import sys

import igraph
import numpy


def read_pairs(name):
    """The first two columns as an edge list (a weight column is dropped)."""
    a = numpy.loadtxt(name, dtype=numpy.int64, usecols=(0, 1), comments="#", ndmin=2)
    return a


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    mode, name = sys.argv[1], sys.argv[2]
    out = sys.stdout
    if mode == "kvec_io":
        g = igraph.Graph.Read_Edgelist(name, directed=True)
        kin, kout = g.degree(mode="in"), g.degree(mode="out")
        out.write("".join("%d %d\n" % p for p in zip(kin, kout)))
    elif mode == "kdist":
        v = numpy.loadtxt(name, dtype=numpy.int64, usecols=(0,), comments="#", ndmin=1)
        k, c = numpy.unique(v, return_counts=True)
        n = len(v)
        atleast = n - numpy.concatenate(([0], numpy.cumsum(c)[:-1]))
        out.write("".join("%d %d %.14g %.14g\n" % (a, b, b / n, s / n)
                          for a, b, s in zip(k, c, atleast)))
    elif mode == "assort_r":
        directed = len(sys.argv) > 3 and sys.argv[3].lower() == "dir"
        g = igraph.Graph.Read_Edgelist(name, directed=directed)
        r = g.assortativity_degree(directed=directed)
        out.write("nan\n" if r != r else "%.14g\n" % r)
    elif mode == "clust_k":
        e = read_pairs(name)
        g = igraph.Graph(n=int(e.max()) + 1 if len(e) else 0, edges=e.tolist())
        c = numpy.array(g.transitivity_local_undirected(mode="zero"))
        k = numpy.array(g.degree())
        keep = k >= 2
        n = numpy.bincount(k[keep])
        s = numpy.bincount(k[keep], weights=c[keep])
        out.write("".join("%d %.14g %d\n" % (d, s[d] / n[d], n[d]) for d in range(len(n)) if n[d]))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
