"""python-igraph peer of the configuration-model generators.

    generators_conf_peer.py METHOD DEGS OUT

Reads a degree sequence (one value per line), samples
Graph.Degree_Sequence(seq, method=METHOD) -- "configuration" is the
multigraph of stubmulti, "fast_heur_simple" the simple graph of stubwire --
and writes the edge list "i j" per line to OUT.
"""
import sys

import igraph


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: generators_conf_peer.py METHOD DEGS OUT")
    method, degs, out = sys.argv[1:]
    with open(degs) as f:
        seq = [int(line) for line in f if line.strip() and not line.lstrip().startswith("#")]
    g = igraph.Graph.Degree_Sequence(seq, method=method)
    g.write_edgelist(out)


if __name__ == "__main__":
    main()
