"""python-igraph peers of the Erdos-Renyi generators.

    generators_er_peer.py gnm N M FILE
        Graph.Erdos_Renyi(n=N, m=M), the G(N,M) graph, like fixnet N M FILE
    generators_er_peer.py gnp N P FILE
        Graph.Erdos_Renyi(n=N, p=P), the G(N,p) graph, like flipnet N P FILE

Both write the edge list ("i j" per line) with write_edgelist to FILE. The
generator of Python's random module (which igraph draws from) is seeded
with a fixed value, so that runs are repeatable.
"""
import random
import sys


def main():
    if len(sys.argv) != 5 or sys.argv[1] not in ("gnm", "gnp"):
        sys.exit("usage: generators_er_peer.py gnm N M FILE | gnp N P FILE")
    import igraph
    random.seed(1)
    n = int(sys.argv[2])
    if sys.argv[1] == "gnm":
        g = igraph.Graph.Erdos_Renyi(n=n, m=int(sys.argv[3]))
    else:
        g = igraph.Graph.Erdos_Renyi(n=n, p=float(sys.argv[3]))
    g.write_edgelist(sys.argv[4])


if __name__ == "__main__":
    main()
