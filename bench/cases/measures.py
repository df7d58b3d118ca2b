"""kvec and kvec_w against igraph, and the `wc -l` reference."""
from benchlib import Case, Target, same_bytes, same_numbers

CASES = [
    # How fast the file can be read at all: a line count.
    Case("wc-l er10m", ["wc", "-l", "{data:er10m}"], repeat=5),
    Case("kvec er10m",
         ["{bin}/kvec", "{data:er10m}"],
         peer=["{peers}/measures_peer", "degree", "{data:er10m}"],
         target=Target(speedup=40, mem=0.25), check=same_bytes, repeat=3),
    Case("kvec er10m vs wc-l",
         ["{bin}/kvec", "{data:er10m}"],
         target=Target(within=("wc-l er10m", 5), aim=True), repeat=5),
    Case("kvec er10m stdin",
         ["{bin}/kvec", "-"], stdin="{data:er10m}",
         peer=["{peers}/measures_peer", "degree", "-"],
         target=Target(speedup=40, mem=0.25), check=same_bytes, repeat=3),
    Case("kvec er10m python-igraph",
         ["{bin}/kvec", "{data:er10m}"],
         peer=["{python}", "{peers}/measures_peer.py", "degree", "{data:er10m}"],
         target=Target(speedup=40), check=same_bytes, repeat=1),
    Case("kvec_w er10m_w",
         ["{bin}/kvec_w", "{data:er10m_w}"],
         peer=["{peers}/measures_peer", "strength", "{data:er10m_w}"],
         target=Target(speedup=20), check=same_numbers(rel=1e-12), repeat=3),
    Case("kvec star1m",
         ["{bin}/kvec", "{data:star1m}"],
         peer=["{peers}/measures_peer", "degree", "{data:star1m}"],
         check=same_bytes, repeat=3),
]

# The reader on every core against the line count of the same file: the
# file mapped and parsed by all threads, the labels counted by their owners
# (docs/reader.md). python-igraph is not run on the 100M-edge file: its
# graph of 10M nodes and 100M edges alone takes more time than the whole
# bench and a large part of the machine's memory.
CASES += [
    Case("kvec er10m every core vs wc-l",
         ["{bin}/kvec", "{data:er10m}"],
         target=Target(within=("wc-l er10m", 3)), repeat=5, edges=10000000),
    Case("wc-l er100m", ["wc", "-l", "{data:er100m}"], repeat=3, slow=True),
    Case("kvec er100m every core vs wc-l",
         ["{bin}/kvec", "{data:er100m}"],
         target=Target(within=("wc-l er100m", 3)), repeat=3, edges=100000000,
         timeout=1800, slow=True),
    Case("kvec er100m 1 thread",
         ["env", "PLEXUS_THREADS=1", "{bin}/kvec", "{data:er100m}"],
         repeat=3, edges=100000000, timeout=1800, slow=True),
    Case("wc-l er10m_w", ["wc", "-l", "{data:er10m_w}"], repeat=5),
    Case("kvec_w er10m_w vs wc-l",
         ["{bin}/kvec_w", "{data:er10m_w}"],
         target=Target(within=("wc-l er10m_w", 3), aim=True), repeat=5, edges=10000000),
]
