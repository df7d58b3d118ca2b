"""python-igraph peer of the power-law fit.

    fitting_peer.py discrete|continuous FILE
        reads the first token of every line that is not a comment (as
        tailgauge does), runs igraph.power_law_fit(values, method=...) and
        prints "alpha xmin D" with %g, like tailgauge without TEST
"""
import sys

import igraph


def read_values(name):
    values = []
    with (sys.stdin if name == "-" else open(name)) as f:
        for line in f:
            tok = line.split(" ")
            tok = [t for t in tok if t]
            if not tok or tok[0].startswith("#"):
                continue
            try:
                values.append(float(tok[0]))
            except ValueError:
                values.append(0.0)
    return values


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("discrete", "continuous"):
        sys.exit("usage: fitting_peer.py discrete|continuous FILE")
    fit = igraph.power_law_fit(read_values(sys.argv[2]), method=sys.argv[1])
    sys.stdout.write("%g %g %g\n" % (fit.alpha, fit.xmin, fit.D))


if __name__ == "__main__":
    main()
