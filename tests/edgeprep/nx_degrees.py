"""Degrees of a graph file as networkx reads it, one "name degree" line per
node, sorted by name: the reference for the edgeprep tests.

    nx_degrees.py FORMAT FILE [KEYWORD...]

FORMAT: csv, ssv (semicolons), snap (whitespace, '#'), konect (whitespace,
'%'), gml, graphml, pajek, mm. Keywords as edgeprep's: NOLOOPS, MERGE,
UNDIRECTED, LARGEST [STRONG]. The degree is networkx's degree() of the
graph read, in and out added for a directed one, a self-loop counted twice.
"""
import sys

import networkx as nx

fmt, path, ops = sys.argv[1], sys.argv[2], [o.upper() for o in sys.argv[3:]]


def delimited(delimiter, comment, header):
    """A CSV export: Python's csv module cuts the fields (quotes and all)."""
    import csv
    with open(path, newline="") as f:
        lines = [l for l in f if l.strip() and not l.lstrip().startswith(comment)]
    rows = list(csv.reader(lines, delimiter=delimiter, skipinitialspace=True))
    if header:
        rows = rows[1:]
    G = nx.MultiDiGraph()
    G.add_edges_from((r[0].strip(), r[1].strip()) for r in rows)
    return G


if fmt == "csv":
    G = delimited(",", "#", True)
elif fmt == "ssv":
    G = delimited(";", "#", True)
elif fmt == "snap":
    G = nx.read_edgelist(path, comments="#", nodetype=str, create_using=nx.MultiDiGraph, data=False)
elif fmt == "konect":
    G = nx.read_edgelist(path, comments="%", nodetype=str, create_using=nx.MultiGraph, data=False)
elif fmt == "gml":
    G = nx.read_gml(path)
elif fmt == "graphml":
    G = nx.read_graphml(path)
elif fmt == "pajek":
    G = nx.read_pajek(path)
elif fmt == "mm":
    import scipy.io
    A = scipy.io.mmread(path)
    sym = open(path).readline().split()[-1].lower() == "symmetric"
    G = nx.from_scipy_sparse_array(A.tocsr(), create_using=nx.Graph if sym else nx.DiGraph)
    G = nx.relabel_nodes(G, {v: str(v + 1) for v in G})
else:
    sys.exit("unknown format " + fmt)

if "NOLOOPS" in ops:
    G.remove_edges_from(list(nx.selfloop_edges(G)))
if "UNDIRECTED" in ops:
    G = nx.Graph(G.to_undirected())
elif "MERGE" in ops:
    G = nx.DiGraph(G) if G.is_directed() else nx.Graph(G)
if "LARGEST" in ops:
    if "STRONG" in ops and G.is_directed():
        parts = nx.strongly_connected_components(G)
    elif G.is_directed():
        parts = nx.weakly_connected_components(G)
    else:
        parts = nx.connected_components(G)
    G = G.subgraph(max(parts, key=len))
for name in sorted(G.nodes(), key=str):
    print(name, G.degree(name))
