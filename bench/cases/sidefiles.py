"""The programs whose own work is one sequence of draws or sweeps, with
their side files read and their long outputs formatted on every thread:
each on every core beside the same run on one thread (docs/threads.md,
"The side files and the sequential programs")."""
from benchlib import Case, dataset

# The first two copies of the degrees of er10m (bench/cases/measures_new.py):
# 2M degrees, an even sum, 20M edges to wire.
dataset("deg2m", cmd=["head", "-n", "2000000", "{data:deg10m}"],
        description="the first 2M lines of deg10m: two copies of the degrees of er10m")

CASES = [
    Case("stubmulti deg2m 1 thread",
         ["env", "PLEXUS_SEED=7", "PLEXUS_THREADS=1", "{bin}/stubmulti", "{data:deg2m}"],
         repeat=3, edges=20000000),
    Case("stubmulti deg2m every core",
         ["env", "PLEXUS_SEED=7", "{bin}/stubmulti", "{data:deg2m}"],
         repeat=3, edges=20000000,
         note="the draws on one thread, the edges formatted on every thread: compare with "
              "stubmulti deg2m 1 thread"),
    Case("tagspread u5m sync20 1 thread",
         ["env", "PLEXUS_THREADS=1", "{bin}/tagspread", "SYNC", "{data:u5m}", "20"], repeat=3,
         note="one thread, beside tagspread u5m sync20 (every core: the synchronous sweeps "
              "and the tallies on the threads)"),
    Case("kdist col10m 1 thread",
         ["env", "PLEXUS_THREADS=1", "{bin}/kdist", "{data:col10m}"], repeat=5,
         edges=10000000,
         note="one thread, beside kdist col10m (every core: its million lines formatted on "
              "the threads)"),
]
