"""edgeprep on a 10M-edge CSV with string names, against pandas read_csv
plus factorize, and against kvec on the same edges."""
import random

from benchlib import Case, Target, dataset


def names_csv(path):
    """10M random edges among 1M names "user0000000".. with a header, in
    the form of a CSV export."""
    rng = random.Random(26)
    n = 1000000
    names = ["user%07d" % i for i in range(n)]
    r = rng.randrange
    with open(path, "w") as f:
        f.write("source,target\n")
        for _ in range(10):
            f.write("".join(names[r(n)] + "," + names[r(n)] + "\n" for _ in range(1000000)))


dataset("names10m_csv", func=names_csv,
        description="10M edges among 1M string names, CSV with a header")
dataset("names10m_el", cmd=["{bin}/edgeprep", "{data:names10m_csv}", "/dev/null"],
        description="names10m_csv through edgeprep: the same edges with labels")

CASES = [
    Case("kvec names10m_el",
         ["{bin}/kvec", "{data:names10m_el}"], repeat=5, edges=10000000),
    Case("edgeprep names10m_csv",
         ["{bin}/edgeprep", "{data:names10m_csv}", "{tmp}/map.txt"],
         peer=["{python}", "{peers}/formats_peer.py", "{data:names10m_csv}"],
         target=Target(speedup=1), repeat=3, edges=10000000),
    Case("edgeprep names10m_csv vs kvec",
         ["{bin}/edgeprep", "{data:names10m_csv}", "{tmp}/map.txt"],
         target=Target(within=("kvec names10m_el", 3)), repeat=3),
    Case("edgeprep names10m_csv UNDIRECTED LARGEST",
         ["{bin}/edgeprep", "{data:names10m_csv}", "{tmp}/map.txt", "UNDIRECTED", "NOLOOPS", "LARGEST"],
         repeat=3, edges=10000000),
]
