"""kvec_io, kdist, assort_r and clust_k: each timed in turn with the
program it must keep pace with on the same input (kvec for the three
readers, triad_w for clust_k), with memory per edge against triad_w's, and
next to python-igraph."""
import math

from benchlib import Case, Target, dataset, same_bytes

# A column of as many lines as er10m has edges: its first column (labels
# below 10^6, about ten lines per value), for kdist to read what kvec
# reads, line for line.
dataset("col10m", cmd=["cut", "-d", " ", "-f1", "{data:er10m}"],
        description="the first column of er10m: 10M whole numbers below 10^6")
# A degree column of as many lines: kvec's output of er10m ten times over
# (10M degrees, about 40 distinct values), what kdist reads in practice.
dataset("deg10m", cmd=["sh", "-c", 'k=$("$0" "$1") && for i in 0 1 2 3 4 5 6 7 8 9; do '
                       'printf "%s\\n" "$k"; done', "{bin}/kvec", "{data:er10m}"],
        description="the degrees of er10m ten times over: 10M lines")
dataset("w5m_simple", gen=["gnm", 1000000, 5000000, 11, "weighted", "simple"],
        description="1M nodes, 5M weighted edges, simple")


def same_numbers(rel):
    """Same lines and fields, numbers equal within `rel` (NaN matches NaN)."""
    def check(ours, peer):
        with open(ours) as a, open(peer) as b:
            x, y = a.read().split("\n"), b.read().split("\n")
        if len(x) != len(y):
            return "%d vs %d lines" % (len(x), len(y))
        for n, (s, t) in enumerate(zip(x, y), 1):
            fs, ft = s.split(), t.split()
            if len(fs) != len(ft):
                return "line %d: %r vs %r" % (n, s, t)
            for u, v in zip(fs, ft):
                fu, fv = float(u), float(v)
                if u != v and not (math.isnan(fu) and math.isnan(fv)) and \
                        not math.isclose(fu, fv, rel_tol=rel, abs_tol=1e-13):
                    return "line %d: %r vs %r" % (n, s, t)
        return None
    return check


_PEER = ["{python}", "{peers}/measures_new_peer.py"]
_KVEC = "scale kvec er10m"        # bench/cases/scale.py: kvec on er10m, 10M edges
_TRIAD = "scale triad_w er10m"    # and triad_w on the same file

CASES = [
    Case("kvec_io er10m",
         ["{bin}/kvec_io", "{data:er10m}"],
         peer=_PEER + ["kvec_io", "{data:er10m}"],
         target=Target(within=(_KVEC, 1.0), growth=(_TRIAD, 1.0)),
         check=same_bytes, repeat=5, edges=10000000),
    Case("kdist deg10m",
         ["{bin}/kdist", "{data:deg10m}"],
         peer=_PEER + ["kdist", "{data:deg10m}"],
         target=Target(within=(_KVEC, 1.0), growth=(_TRIAD, 1.0)),
         check=same_bytes, repeat=5, edges=10000000),
    Case("kdist deg10m LOG 2",
         ["{bin}/kdist", "{data:deg10m}", "LOG", "2"],
         target=Target(within=(_KVEC, 1.0)), repeat=5, edges=10000000),
    # A million distinct values: a million lines to print, which the time
    # of this case is mostly spent on.
    Case("kdist col10m",
         ["{bin}/kdist", "{data:col10m}"],
         peer=_PEER + ["kdist", "{data:col10m}"],
         target=Target(growth=(_TRIAD, 1.0)),
         check=same_bytes, repeat=5, edges=10000000),
    Case("kdist col10m LOG 2",
         ["{bin}/kdist", "{data:col10m}", "LOG", "2"],
         target=Target(within=(_KVEC, 1.0)), repeat=5, edges=10000000),
    Case("assort_r er10m",
         ["{bin}/assort_r", "{data:er10m}"],
         peer=_PEER + ["assort_r", "{data:er10m}"],
         target=Target(within=(_KVEC, 1.0), growth=(_TRIAD, 1.0)),
         check=same_numbers(1e-9), repeat=5, edges=10000000),
    Case("assort_r er10m DIR",
         ["{bin}/assort_r", "{data:er10m}", "DIR"],
         peer=_PEER + ["assort_r", "{data:er10m}", "DIR"],
         target=Target(within=(_KVEC, 1.0), growth=(_TRIAD, 1.0)),
         check=same_numbers(1e-9), repeat=5, edges=10000000),
    # The same readers on one thread, beside kvec on one thread: the counting
    # on all threads is not taken there. The target is aimed at, not held:
    # keeping pace with kvec is required with every core.
    Case("kvec er10m 1 thread",
         ["env", "PLEXUS_THREADS=1", "{bin}/kvec", "{data:er10m}"],
         repeat=5, edges=10000000),
    Case("kvec_io er10m 1 thread",
         ["env", "PLEXUS_THREADS=1", "{bin}/kvec_io", "{data:er10m}"],
         target=Target(within=("kvec er10m 1 thread", 1.0), aim=True), repeat=5, edges=10000000),
    Case("assort_r er10m 1 thread",
         ["env", "PLEXUS_THREADS=1", "{bin}/assort_r", "{data:er10m}"],
         target=Target(within=("kvec er10m 1 thread", 1.0), aim=True), repeat=5, edges=10000000),
    Case("assort_r er10m DIR 1 thread",
         ["env", "PLEXUS_THREADS=1", "{bin}/assort_r", "{data:er10m}", "DIR"],
         target=Target(within=("kvec er10m 1 thread", 1.0), aim=True), repeat=5, edges=10000000),
    Case("clust_k er10m",
         ["{bin}/clust_k", "{data:er10m}"],
         target=Target(within=(_TRIAD, 1.2), growth=(_TRIAD, 1.2)),
         repeat=5, edges=10000000),
    Case("clust_k er10m W",
         ["{bin}/clust_k", "{data:er10m}", "W"],
         target=Target(within=(_TRIAD, 1.2), growth=(_TRIAD, 1.2)),
         repeat=5, edges=10000000),
    Case("clust_k w5m_simple",
         ["{bin}/clust_k", "{data:w5m_simple}"],
         peer=_PEER + ["clust_k", "{data:w5m_simple}"],
         target=Target(within=("triad_w w5m_simple", 1.2)),
         check=same_numbers(1e-9), repeat=3),
    Case("clust_k dense2k W",
         ["{bin}/clust_k", "{data:dense2k}", "W"],
         target=Target(within=("triad_w dense2k igraph", 1.2)), repeat=3),
]
