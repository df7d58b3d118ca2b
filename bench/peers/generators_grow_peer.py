"""python-igraph peer of talentgrow.

    generators_grow_peer.py ba N m
        Graph.Barabasi(N, m): linear preferential attachment, each new node
        linking to m earlier nodes in proportion to their degree (igraph has
        no fitness model), its edge list written on standard output with
        write_edgelist, one "I J" line per edge.
"""
import sys


def ba(n, m):
    import igraph
    g = igraph.Graph.Barabasi(n, m)
    g.write_edgelist(sys.stdout)


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "ba":
        ba(int(sys.argv[2]), int(sys.argv[3]))
    else:
        sys.exit(__doc__)
