"""python-igraph peer of the degree tool.

    measures_peer.py degree FILE    Graph.Read_Edgelist, degree() with loops,
                                    one line per vertex, like kvec
"""
import sys

import igraph


def main():
    if len(sys.argv) != 3 or sys.argv[1] != "degree":
        sys.exit("usage: measures_peer.py degree FILE")
    name = sys.argv[2]
    f = sys.stdin if name == "-" else open(name)
    g = igraph.Graph.Read_Edgelist(f, directed=False)
    out = sys.stdout
    out.write("".join("%d\n" % d for d in g.degree(loops=True)))


if __name__ == "__main__":
    main()
