"""fixnet and flipnet against igraph's Erdos-Renyi generators, the edge list
written to a file on both sides."""
import math
import os

from benchlib import Case, Target


def _lines(path):
    n = 0
    with open(path, "rb") as f:
        while True:
            block = f.read(1 << 22)
            if not block:
                return n
            n += block.count(b"\n")


def _graph_lines(ours_tmp, peer_tmp):
    return (_lines(os.path.join(ours_tmp, "g.txt")), _lines(os.path.join(peer_tmp, "g.txt")))


def same_edge_count(ours_out, peer_out, ours_tmp, peer_tmp):
    """G(N,M): both files hold exactly M edges."""
    a, b = _graph_lines(ours_tmp, peer_tmp)
    return None if a == b else "%d edges vs %d" % (a, b)


def gnp_edge_count(n, p):
    """G(N,p): the two edge counts differ by less than six standard
    deviations of their difference."""
    pairs = n * (n - 1) / 2
    tol = 6 * math.sqrt(2 * pairs * p * (1 - p))

    def check(ours_out, peer_out, ours_tmp, peer_tmp):
        a, b = _graph_lines(ours_tmp, peer_tmp)
        return None if abs(a - b) <= tol else "%d edges vs %d (tolerance %.0f)" % (a, b, tol)
    return check


CASES = [
    Case("fixnet 1M 10M",
         ["{bin}/fixnet", "1000000", "10000000", "{tmp}/g.txt"],
         peer=["{python}", "{peers}/generators_er_peer.py", "gnm", "1000000", "10000000",
               "{tmp}/g.txt"],
         target=Target(speedup=1, mem=32 / 58), check=same_edge_count, repeat=3,
         note="peer: python-igraph Erdos_Renyi(n, m) + write_edgelist; mem target: 32 bytes "
              "per edge against igraph's about 58"),
    Case("flipnet 100k 0.0001",
         ["{bin}/flipnet", "100000", "0.0001", "{tmp}/g.txt"],
         peer=["{python}", "{peers}/generators_er_peer.py", "gnp", "100000", "0.0001",
               "{tmp}/g.txt"],
         target=Target(time=15), check=gnp_edge_count(100000, 0.0001), repeat=3,
         note="5e9 pairs, one draw each (15 s is 3 ns per pair); the peer skips "
              "geometrically over the pairs and is not held to the one-draw model"),
    Case("flipnet 100k 0.01",
         ["{bin}/flipnet", "100000", "0.01", "{tmp}/g.txt"],
         target=Target(time=15, aim=True), repeat=3,
         note="5e9 pairs and 5e7 edges (about 590 MB written)"),
]
