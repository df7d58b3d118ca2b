"""python-igraph and networkx peers of the connectivity tools.

    connectivity_peer.py scc FILE
        Graph.Read_Edgelist (directed) and connected_components(mode="strong"),
        the size of every component, one per line, like mutualreach
    connectivity_peer.py cycles FILE L
        networkx: the symmetric DiGraph of the edge list and simple_cycles
        with length_bound=L, then "length count" for lengths 2 .. L, like
        loopenum FILE L. A networkx without length_bound (before 3.1) gets
        the same bounded enumeration written out in Python over the graph's
        adjacency, with a note on standard error.
"""
import sys


def scc(name):
    import igraph
    g = igraph.Graph.Read_Edgelist(name, directed=True)
    comps = g.connected_components(mode="strong")
    sys.stdout.write("".join("%d\n" % s for s in comps.sizes()))


def bounded_cycles(G, bound):
    """Every elementary cycle of at most `bound` nodes of the DiGraph G, each
    once, from its smallest node: a depth-first search over the larger
    nodes."""
    adj = {v: sorted(w for w in G.successors(v)) for v in G}
    for s in sorted(G):
        path = [s]
        on_path = {s}
        stack = [iter(adj[s])]
        while stack:
            w = next(stack[-1], None)
            if w is None:
                stack.pop()
                on_path.discard(path.pop())
                continue
            if w == s:
                yield list(path)
            elif w > s and w not in on_path and len(path) < bound:
                path.append(w)
                on_path.add(w)
                stack.append(iter(adj[w]))


def cycles(name, bound):
    import networkx as nx
    G = nx.DiGraph()
    with open(name) as f:
        for line in f:
            if line.startswith("#"):
                continue
            a, b = line.split()[:2]
            u, v = int(a), int(b)
            G.add_edge(u, v)
            G.add_edge(v, u)
    counts = [0] * (bound + 1)
    try:
        found = nx.simple_cycles(G, length_bound=bound)
        for c in found:
            counts[len(c)] += 1
    except TypeError:
        sys.stderr.write("networkx %s has no length_bound: bounded search in Python\n"
                         % nx.__version__)
        for c in bounded_cycles(G, bound):
            counts[len(c)] += 1
    sys.stdout.write("".join("%d %d\n" % (L, counts[L]) for L in range(2, bound + 1)))


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "scc":
        scc(sys.argv[2])
    elif len(sys.argv) == 4 and sys.argv[1] == "cycles":
        cycles(sys.argv[2], int(sys.argv[3]))
    else:
        sys.exit("usage: connectivity_peer.py scc FILE | cycles FILE L")


if __name__ == "__main__":
    main()
