"""pandas peer of edgeprep.

    formats_peer.py CSV
        pandas.read_csv of a CSV edge list with a header (two columns of
        node names), then pandas.factorize of both columns together: the
        names numbered in order of first appearance, which is the work of
        edgeprep CSV MAP. Nothing is written: the peer's time is its read
        and its numbering only.
"""
import sys


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: formats_peer.py CSV")
    import pandas as pd
    df = pd.read_csv(sys.argv[1], dtype=str, usecols=[0, 1])
    both = pd.concat([df.iloc[:, 0], df.iloc[:, 1]], ignore_index=True)
    codes, names = pd.factorize(both)
    print(len(names), len(codes) // 2)


if __name__ == "__main__":
    main()
