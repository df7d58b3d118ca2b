"""The reader-bound programs at 10M and at 100M edges: time and peak memory
per edge at both sizes, and how they grow.

The 100M input (10M nodes, about 1.6 GB) is made on first use; its cases
are slow (a filter naming them, or --slow). Both inputs are plain pairs:
the weighted programs read every weight as 1, the directed ones every line
as an arc from the first label to the second.
"""
from benchlib import Case, Target, dataset

dataset("er100m", gen=["gnm", 10000000, 100000000, 21],
        description="10M nodes, 100M random edges (multigraph without self-loops), about 1.6 GB")

# program, its arguments after the file, whether its time per edge must stay
# within 1.3x (a target) or is only reported (an aim).
_PROGRAMS = [
    ("kvec", [], True),
    ("kvec_w", [], True),
    ("hopstats", ["0"], True),
    ("assort_w", [], False),
    ("triad_w", [], False),
    ("mutualreach", [], False),
    ("reachsets", ["0", "ALL"], False),
]

CASES = []
for prog, extra, bound in _PROGRAMS:
    small = "scale %s er10m" % prog
    CASES.append(Case(small, ["{bin}/%s" % prog, "{data:er10m}"] + extra,
                      repeat=3, edges=10000000))
    CASES.append(Case("scale %s er100m" % prog, ["{bin}/%s" % prog, "{data:er100m}"] + extra,
                      target=Target(growth=(small, 1.3), aim=not bound),
                      repeat=3, edges=100000000, timeout=1800, slow=True))
