"""The growth and hidden-variable generators: talentgrow against igraph's
Barabasi generator, and latentlink, which visits every pair of nodes.

talentgrow 1000000 3 3 grows a million nodes by fitness-weighted
preferential attachment; its peer is python-igraph's Graph.Barabasi(1000000,
3) with the edge list written (plain preferential attachment: igraph has no
fitness). Both write about three million edges to their output file.

latentlink draws once for each of the N(N-1)/2 pairs, so its cost is the
pair loop: 1.25e9 pairs for 50,000 nodes, 5e9 for the hub graph of 100,001
nodes. The target of 3 ns per pair is the time given below for each. The
hub graph (a node of degree 100,000 and 100,000 random edges among the
others) shows that the tables follow the degree classes that occur, not
the largest degree: its peak memory stays a few megabytes.
"""
import random

from benchlib import Case, Target, dataset


def about_as_many_edges(ours, peer):
    """Both outputs are edge lists of the same length within 0.1%."""
    def count(path):
        with open(path, "rb") as f:
            return sum(1 for _ in f)
    a, b = count(ours), count(peer)
    if b == 0 or abs(a - b) > 0.001 * b:
        return "%d vs %d edges" % (a, b)
    return None


def hub_graph(path):
    """Star of 100,000 leaves around node 0, then 100,000 random edges among
    the leaves (no self-loops)."""
    rng = random.Random(12)
    with open(path, "w") as f:
        f.write("".join("0 %d\n" % i for i in range(1, 100001)))
        lines = []
        for _ in range(100000):
            a = rng.randrange(1, 100001)
            b = rng.randrange(1, 100001)
            while b == a:
                b = rng.randrange(1, 100001)
            lines.append("%d %d\n" % (a, b))
        f.write("".join(lines))


dataset("sp50k", gen=["gnm", 50000, 100000, 13, "simple"],
        description="50k nodes, 100k edges (mean degree 4), simple")
dataset("hub100k", func=hub_graph,
        description="node 0 of degree 100,000 and 100,000 random edges among its leaves")

CASES = [
    Case("talentgrow 1000000 3 3",
         ["{bin}/talentgrow", "1000000", "3", "3"],
         peer=["{python}", "{peers}/generators_grow_peer.py", "ba", "1000000", "3"],
         target=Target(speedup=1, time=2), check=about_as_many_edges, repeat=3,
         note="peer: python-igraph Graph.Barabasi(1000000, 3) and write_edgelist; igraph has "
              "no fitness, so it grows by degree alone"),
    Case("latentlink sp50k",
         ["{bin}/latentlink", "{data:sp50k}"],
         target=Target(time=3.75), repeat=3,
         note="1.25e9 pairs, one draw each: 3.75 s is 3 ns per pair; no peer (neither igraph "
              "nor networkx samples hidden-variable graphs from a joint degree distribution)"),
    Case("latentlink hub100k",
         ["{bin}/latentlink", "{data:hub100k}"],
         target=Target(time=15), repeat=3, timeout=900,
         note="5e9 pairs (15 s is 3 ns per pair); a hub of degree 100,000: tables per degree "
              "class, so the peak RSS is the classes', not (k_max+1)^2 cells (80 GB)"),
]
