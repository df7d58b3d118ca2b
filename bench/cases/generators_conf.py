"""stubmulti and stubwire against python-igraph's Degree_Sequence, and
taildraw on its own. Both sides write their edge list to a file."""
import os

from benchlib import Case, Target, dataset, dataset_path

# A power-law sequence of 1M degrees in [2, 1000], drawn once with a fixed
# seed and made even by raising the last value when the sum is odd.
SEQ = dataset(
    "taildraw_seq1m",
    cmd=["sh", "-c",
         "PLEXUS_SEED=20240 {bin}/taildraw -2.5 2 1000 1000000 | "
         "awk '{a[NR]=$1; s+=$1} END {if (s % 2) a[NR]++; for (i = 1; i <= NR; i++) print a[i]}'"],
    description="1M degrees from taildraw -2.5 2 1000, even sum")


def _degrees(path):
    with open(path) as f:
        return [int(line) for line in f]


def _edge_degrees(path, n):
    """Degrees counted from an edge list (a self-loop counts 2), and whether
    the list is simple with the larger label first."""
    deg = [0] * n
    seen = set()
    simple = larger_first = True
    with open(path) as f:
        for line in f:
            i, j = map(int, line.split())
            deg[i] += 1
            deg[j] += 1
            if i == j or (min(i, j), max(i, j)) in seen:
                simple = False
            seen.add((min(i, j), max(i, j)))
            if i < j:
                larger_first = False
    return deg, simple, larger_first


def _peer_edges(peer_tmp):
    return os.path.join(peer_tmp, "edges.txt")


def check_multi(ours, peer, ours_tmp, peer_tmp):
    seq = _degrees(dataset_path(SEQ))
    for side, path in (("ours", ours), ("peer", _peer_edges(peer_tmp))):
        deg, _, _ = _edge_degrees(path, len(seq))
        if deg != seq:
            return "%s: degree sequence not kept" % side
    return None


def check_simple(ours, peer, ours_tmp, peer_tmp):
    seq = _degrees(dataset_path(SEQ))
    deg, simple, larger_first = _edge_degrees(ours, len(seq))
    if not simple or not larger_first:
        return "ours: not simple or not larger label first"
    unmatched = sum(k - d for k, d in zip(seq, deg))
    if any(d > k for k, d in zip(seq, deg)) or unmatched > 1000:
        return "ours: degrees beyond the sequence or more than 1000 stubs unmatched"
    deg, simple, _ = _edge_degrees(_peer_edges(peer_tmp), len(seq))
    if deg != seq or not simple:
        return "peer: not a simple graph with the sequence"
    return None


PEER = ["{python}", "{peers}/generators_conf_peer.py"]

CASES = [
    Case("stubmulti taildraw_seq1m",
         ["env", "PLEXUS_SEED=7", "{bin}/stubmulti", "{data:%s}" % SEQ],
         peer=PEER + ["configuration", "{data:%s}" % SEQ, "{tmp}/edges.txt"],
         target=Target(speedup=1), check=check_multi, repeat=3),
    Case("stubwire taildraw_seq1m threshold 1000",
         ["env", "PLEXUS_SEED=7", "{bin}/stubwire", "{data:%s}" % SEQ, "1000"],
         peer=PEER + ["fast_heur_simple", "{data:%s}" % SEQ, "{tmp}/edges.txt"],
         target=Target(speedup=1), check=check_simple, repeat=3),
    # The seed fixes the parity of the sum, which is the exit status.
    Case("taildraw -2.5 1 100000 10000000",
         ["env", "PLEXUS_SEED=1", "{bin}/taildraw", "-2.5", "1", "100000", "10000000"],
         target=Target(time=2), status=0, repeat=3),
]
