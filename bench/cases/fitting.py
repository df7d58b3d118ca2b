"""tailgauge against igraph's power_law_fit (bench/peers/fitting_peer.py)."""
import math
import random

from benchlib import Case, Target, dataset


def _write_discrete(path):
    """100,000 values of a discrete power law of exponent 2.5 from 1, by the
    rounding of the continuous law from x_min - 0.5 (Clauset et al. 2009)."""
    r = random.Random(2025)
    with open(path, "w") as f:
        f.write("".join("%d\n" % math.floor(0.5 * (1 - r.random()) ** (-1 / 1.5) + 0.5)
                        for _ in range(100000)))


def _write_continuous(path):
    """100,000 values of a continuous power law of exponent 2.5 from 1."""
    r = random.Random(2026)
    with open(path, "w") as f:
        f.write("".join("%.10g\n" % ((1 - r.random()) ** (-1 / 1.5)) for _ in range(100000)))


def _write_seq(path):
    """1, 2, ..., 100000 (seq 1 100000): no power law, and the best distance
    falls until the scan stops near the top, the worst case of the scan."""
    with open(path, "w") as f:
        f.write("".join("%d\n" % k for k in range(1, 100001)))


def _write_grid(path):
    """0.5, 1.5, ..., 99999.5: the same shape with 100,000 distinct
    continuous values."""
    with open(path, "w") as f:
        f.write("".join("%d.5\n" % k for k in range(100000)))


dataset("seq100k", func=_write_seq, description="1..100000, one per line")
dataset("grid100k", func=_write_grid, description="0.5..99999.5 in steps of 1")
dataset("pl_discrete100k", func=_write_discrete,
        description="100k discrete power-law values, exponent 2.5")
dataset("pl_continuous100k", func=_write_continuous,
        description="100k continuous power-law values, exponent 2.5")

_PEER = "{peers}/fitting_peer.py"

CASES = [
    # The estimators differ (igraph maximises the discrete likelihood with
    # the Hurwitz zeta function and applies no such stopping rule), so the
    # outputs are not compared.
    Case("tailgauge discrete100k",
         ["{bin}/tailgauge", "{data:pl_discrete100k}"],
         peer=["{python}", _PEER, "discrete", "{data:pl_discrete100k}"],
         target=Target(speedup=1), repeat=3,
         note="peer: igraph.power_law_fit(values, method='discrete')"),
    Case("tailgauge discrete100k TEST 100",
         ["{bin}/tailgauge", "{data:pl_discrete100k}", "0.1", "TEST", "100"],
         repeat=3, note="100 bootstrap samples: time / 100 per sample"),
    Case("tailgauge continuous100k",
         ["{bin}/tailgauge", "{data:pl_continuous100k}"],
         target=Target(time=2.0), repeat=3,
         note="the quadratic scan decided by error bounds (docs/tailgauge.md)"),
    Case("tailgauge continuous100k TEST 100",
         ["{bin}/tailgauge", "{data:pl_continuous100k}", "0.1", "TEST", "100"],
         repeat=1, note="100 bootstrap samples of continuous tails"),
    # Samples whose best distance keeps falling: every candidate is a new
    # best, and the scan decides them by bounds (docs/tailgauge.md). The
    # plain scan took 60.9 s and 16.1 s for these on the bench machine; the
    # targets ask for ten times faster.
    Case("tailgauge seq100k",
         ["{bin}/tailgauge", "-"], stdin="{data:seq100k}",
         target=Target(time=6.0), repeat=3,
         note="seq 1 100000 | tailgauge -: discrete, all 100,000 values distinct"),
    Case("tailgauge grid100k",
         ["{bin}/tailgauge", "{data:grid100k}"],
         target=Target(time=1.6), repeat=3,
         note="100,000 distinct continuous values"),
    # igraph's continuous fit is quadratic as well: about 2 minutes for the
    # first 10,000 of these values, so hours for all of them; the peer is
    # killed after 15 minutes.
    Case("tailgauge continuous100k vs igraph",
         ["{bin}/tailgauge", "{data:pl_continuous100k}"],
         peer=["{python}", _PEER, "continuous", "{data:pl_continuous100k}"],
         target=Target(speedup=1), repeat=1, timeout=900, slow=True,
         note="peer: igraph.power_law_fit(values, method='continuous')"),
]
