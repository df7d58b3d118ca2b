"""tagspread against igraph's label propagation, and its cost per epoch.

The whole run of asynchronous tagspread with max_epochs 20 (21 sweeps) is
compared with igraph_community_label_propagation run until it converges on
the same file. The time per epoch is the difference of two of our runs that
differ only in the number of sweeps (async20 and async1: 21 and 2 sweeps,
the same reading); the peer writes its own time per sweep to
bench/out/tagspread_u5m_async20/peer.err.

The star's hub meets a million distinct labels in the first sweep; its runs
are compared with runs of the random graph of the same node count that make
as many sweeps.
"""
from benchlib import Case, Target


def same_nodes(ours, peer):
    """Both outputs are a summary line and then one "node community" line
    for every node 0 .. N-1 (the partitions themselves are random)."""
    def nodes(path):
        with open(path, "rb") as f:
            head = f.readline()
            if not head.startswith(b"### nc: "):
                return None, "no summary line"
            count = 0
            for line in f:
                fields = line.split()
                if len(fields) != 2 or int(fields[0]) != count:
                    return None, "line %d is not node %d" % (count + 2, count)
                count += 1
            return count, None
    a, why = nodes(ours)
    if why:
        return "ours: " + why
    b, why = nodes(peer)
    if why:
        return "peer: " + why
    return None if a == b else "%d vs %d nodes" % (a, b)


CASES = [
    Case("tagspread u5m async20",
         ["{bin}/tagspread", "ASYNC", "{data:u5m}", "20"],
         peer=["{peers}/communities_peer", "lpa", "{data:u5m}"],
         target=Target(speedup=3), check=same_nodes, repeat=3, timeout=1800,
         note="peer: igraph_community_label_propagation until it converges (about 100 "
              "sweeps on this graph); ours stops after 21 sweeps. Time per sweep: ours "
              "(this - async1) / 19, the peer's in its peer.err"),
    Case("tagspread u5m async1",
         ["{bin}/tagspread", "ASYNC", "{data:u5m}", "1"], repeat=3,
         note="2 sweeps: the reading and the first epochs"),
    Case("tagspread u5m sync20",
         ["{bin}/tagspread", "SYNC", "{data:u5m}", "20"], repeat=3,
         note="21 sweeps, a full modularity pass per epoch"),
    Case("tagspread star1m sync20",
         ["{bin}/tagspread", "SYNC", "{data:star1m}", "20"],
         target=Target(within=("tagspread u5m sync20", 3)), repeat=3,
         note="21 sweeps; hub and leaves swap two labels in every sweep"),
    Case("tagspread star1m async",
         ["{bin}/tagspread", "ASYNC", "{data:star1m}"],
         target=Target(within=("tagspread u5m async1", 3)), repeat=3,
         note="converges after its first epoch: 2 sweeps, as async1 on u5m"),
]
