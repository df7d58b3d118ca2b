#!/usr/bin/env bash
# Makes the figures of docs/cookbook.md from the suite's own output, with
# gnuplot (Debian's gnuplot-nox; `make figures` installs it when missing).
#
#   docs/figures.sh [BIN_DIR [OUT_DIR]]    (defaults: build/bin, docs/figures)
#
# Every random run has a fixed PLEXUS_SEED, so the figures are the same on
# every machine; the numbers the figures quote are printed as they are made.
set -euo pipefail
bin=$(cd "${1:-build/bin}" && pwd)
nullz=$(cd "$(dirname "${BASH_SOURCE[0]}")/../scripts" && pwd)/nullz
mkdir -p "${2:-docs/figures}"
out=$(cd "${2:-docs/figures}" && pwd)
if ! command -v gnuplot > /dev/null; then
  echo "figures.sh: gnuplot not found: install Debian's gnuplot-nox (make figures does it as root)" >&2
  exit 1
fi
export PATH="$bin:$PATH"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
term='set terminal pngcairo size 900,600 font "DejaVu Sans,11"'
if ! gnuplot -e 'set terminal pngcairo' 2> /dev/null; then term='set terminal png size 900,600'; fi

# The network of figures 1 and 2: 100,000 nodes grown as in the cookbook.
PLEXUS_SEED=1 talentgrow 100000 3 3 > grown.txt
kvec grown.txt > degs.txt

# Figure 1: the degree distribution and its maximum-likelihood power law.
read -r alpha xmin ks < <(tailgauge degs.txt 2> /dev/null)
echo "figure 1: tailgauge: alpha $alpha x_min $xmin D $ks"
# P(k) and the complementary distribution P(K >= k), with the fraction of
# the nodes in the fitted tail to place the law on the data.
sort -n degs.txt | uniq -c | awk '{ print $2, $1 }' > hist.txt
awk '{ n += $2; k[NR] = $1; c[NR] = $2 } END { s = 0
       for (i = NR; i >= 1; i--) { s += c[i]; ccdf[i] = s / n }
       for (i = 1; i <= NR; i++) print k[i], c[i] / n, ccdf[i] }' hist.txt > distr.txt
# P(k) in bins whose width grows by a factor 1.3 (integer degrees lo to
# hi - 1), each count divided by the number of degrees the bin holds,
# plotted at the bin's geometric centre: the tail without the floor of 1/N.
awk '{ n += $2; c[$1] = $2; if ($1 > kmax) kmax = $1 }
     END { lo = 1; while (lo <= kmax) { hi = int(lo * 1.3); if (hi <= lo) hi = lo + 1
             t = 0; for (k = lo; k < hi; k++) t += c[k]
             if (t > 0) print sqrt(lo * (hi - 1)), t / n / (hi - lo)
             lo = hi } }' hist.txt > logbins.txt
tail_frac=$(awk -v x="$xmin" '$1 >= x { t++ } END { print t / NR }' degs.txt)
gnuplot <<EOF
$term
set output "$out/degree_distribution.png"
set multiplot layout 1,2 title "talentgrow 100000 3 3: degree distribution and its power-law fit (tailgauge)"
set logscale xy
set format y "10^{%L}"
set xlabel "degree k"
set key top right
a = $alpha; x0 = $xmin; f = $tail_frac
set ylabel "P(k)"
set title "distribution"
plot "distr.txt" using 1:2 with points pt 7 ps 0.3 lc rgb "#9ecae1" title "P(k) per degree", \
     "logbins.txt" using 1:2 with points pt 7 ps 0.8 lc rgb "#1f77b4" title "P(k), bins x 1.3", \
     [x0:*] f * (a - 1) / (x0 - 0.5) * (x / (x0 - 0.5))**(-a) with lines lw 2 lc rgb "#d62728" \
     title sprintf("fit: alpha = %.3f, k >= %d", a, x0)
set ylabel "P(K >= k)"
set title "complementary cumulative distribution"
plot "distr.txt" using 1:3 with points pt 7 ps 0.5 lc rgb "#1f77b4" title "P(K >= k)", \
     [x0:*] f * ((x - 0.5) / (x0 - 0.5))**(1 - a) with lines lw 2 lc rgb "#d62728" \
     title sprintf("fit: (k / x_{min})^{1 - alpha}")
unset multiplot
EOF

# Figure 2: knn(k) of the grown network, of its configuration-model null
# (stubwire on its degrees) and of its hidden-variable null (latentlink).
# Per degree assort_w prints knn(k)/k: multiply back by k. The binned
# form (factor 2) prints the mean knn of a bin, labelled by its upper edge.
PLEXUS_SEED=1 stubwire degs.txt 50 2> /dev/null > null.txt
PLEXUS_SEED=1 latentlink grown.txt > hidden.txt
for g in grown null hidden; do
  assort_w $g.txt | grep -v nan | awk '{ print $1, $1 * $2 }' > knn_$g.txt
  assort_w $g.txt EXP 2 | grep -v nan > knnbin_$g.txt
done
echo "figure 2: clustering: grown $(triad_w grown.txt), configuration $(triad_w null.txt), hidden $(triad_w hidden.txt)"
gnuplot <<EOF
$term
set output "$out/knn_null_models.png"
set title "knn(k) of a grown network (talentgrow 100000 3 3) and of two null models"
set logscale xy
set xlabel "degree k"
set ylabel "average nearest-neighbour degree knn(k)"
set key top right
plot "knn_grown.txt" with points pt 7 ps 0.3 lc rgb "#9ecae1" notitle, \
     "knn_null.txt" with points pt 7 ps 0.3 lc rgb "#fdae6b" notitle, \
     "knn_hidden.txt" with points pt 7 ps 0.3 lc rgb "#a1d99b" notitle, \
     "knnbin_grown.txt" with linespoints pt 7 lw 2 lc rgb "#1f77b4" title "grown network", \
     "knnbin_null.txt" with linespoints pt 5 lw 2 lc rgb "#e6550d" title "configuration model (stubwire)", \
     "knnbin_hidden.txt" with linespoints pt 9 lw 2 lc rgb "#31a354" title "hidden variables (latentlink)"
EOF

# Figure 3: the modularity of each epoch of tagspread (its standard
# error), on ten planted blocks and on the grown network of the cookbook.
{
  for c in $(seq 0 9); do
    PLEXUS_SEED=$((c + 1)) fixnet 100 400 | awk -v o=$((c * 100)) '{ print $1 + o, $2 + o }'
  done
  PLEXUS_SEED=11 fixnet 1000 500
} > planted.txt
PLEXUS_SEED=1 talentgrow 3000 3 3 > graph.txt
for s in 1 2 3; do
  PLEXUS_SEED=$s tagspread ASYNC planted.txt 100 2> ep_planted_$s.txt | sed -n 1p
  PLEXUS_SEED=$s tagspread ASYNC graph.txt 100 2> ep_grown_$s.txt | sed -n 1p
done | sed 's/^/figure 3: /'
gnuplot <<EOF
$term
set output "$out/tagspread_epochs.png"
set multiplot layout 1,2 title "tagspread ASYNC, seeds 1 to 3: the line of every epoch (standard error)"
set xlabel "epoch"
set key bottom right
set title "modularity Q"
set ylabel "Q"
set yrange [-0.05:0.9]
set key center right
plot for [s=1:3] sprintf("ep_planted_%d.txt", s) using 1:2 with linespoints pt 7 lc rgb "#1f77b4" \
       title (s == 1 ? "ten planted blocks of 100 nodes" : ""), \
     for [s=1:3] sprintf("ep_grown_%d.txt", s) using 1:2 with linespoints pt 5 lc rgb "#d62728" \
       title (s == 1 ? "grown network, 3000 nodes" : "")
set title "labels changed"
set ylabel "flips"
set logscale y
set yrange [*:*]
set key top right
plot for [s=1:3] sprintf("ep_planted_%d.txt", s) using 1:3 with linespoints pt 7 lc rgb "#1f77b4" \
       title (s == 1 ? "ten planted blocks of 100 nodes" : ""), \
     for [s=1:3] sprintf("ep_grown_%d.txt", s) using 1:3 with linespoints pt 5 lc rgb "#d62728" \
       title (s == 1 ? "grown network, 3000 nodes" : "")
unset multiplot
EOF
# Figure 4: the null distribution of the mean clustering of the grown
# network of figures 1 and 2 under degree-preserving rewiring (swapnull,
# 10 attempts an edge), 200 samples, with the observed value marked. The
# work folder keeps every sample's measure (meas.S, S = 1 .. 200).
"$nullz" -S 200 -j 4 -s 1 -w nz grown.txt 'swapnull {}' 'triad_w {}' > nullz_c.txt
read -r _ obs mean sd z p _ < <(sed -n 2p nullz_c.txt)
echo "figure 4: clustering: observed $obs, swap null $mean +- $sd, z $z, p $p"
for s in $(seq 1 200); do cat nz/meas.$s; done > null_c.txt
gnuplot <<EOF
$term
set output "$out/swapnull_clustering.png"
set title "mean clustering of a grown network (talentgrow 100000 3 3) and of 200 swapnull rewirings"
set xlabel "mean clustering coefficient C"
set ylabel "samples"
set style fill solid 0.6
w = $sd / 3
set xrange [$obs - 3 * w : $mean + 12 * w]
set yrange [0:*]
set arrow from $obs, graph 0 to $obs, graph 0.85 nohead lw 3 lc rgb "#d62728"
set label sprintf("observed %.5f", $obs) at $obs, graph 0.9 center textcolor rgb "#d62728"
set key top right
plot "null_c.txt" using (w * floor(\$1 / w) + w / 2):(1) smooth frequency with boxes lc rgb "#1f77b4" \
       title sprintf("swap null %.5f +- %.5f: z = %.1f, p = %.4f", $mean, $sd, $z, $p)
EOF

# Figure 5: the clustering spectrum C(k) of the grown network of figures 1
# and 2 against an ensemble of ten configuration-model graphs with its
# degrees (stubwire, seeds 1 to 10), in the same logarithmic bins of ratio
# 1.5 (the bins of kdist), each bin drawn at its geometric centre. The
# ensemble's value of a bin pools the nodes of the ten graphs; its bar spans
# the smallest and the largest of the ten.
clust_k grown.txt > ck_grown.txt
clust_k grown.txt LOG 1.5 | awk '$3 != "nan" { print sqrt($1 * ($2 - 1)), $3 }' > ckbin_grown.txt
for s in $(seq 1 10); do
  PLEXUS_SEED=$s stubwire degs.txt 50 2> /dev/null | clust_k - LOG 1.5
done | awk '$3 != "nan" { k = $1; hi[k] = $2; s[k] += $3 * $4; n[k] += $4
            if (!(k in mn) || $3 < mn[k]) mn[k] = $3
            if (!(k in mx) || $3 > mx[k]) mx[k] = $3 }
          END { for (k in hi) print sqrt(k * (hi[k] - 1)), s[k] / n[k], mn[k], mx[k] }' |
  sort -g > ckbin_null.txt
echo "figure 5: C(k) of the grown network: $(sed -n 1p ckbin_grown.txt) ... $(sed -n '$p' ckbin_grown.txt);" \
     "configuration models: $(sed -n 1p ckbin_null.txt | cut -d' ' -f1,2) ... $(sed -n '$p' ckbin_null.txt | cut -d' ' -f1,2)"
gnuplot <<EOF
$term
set output "$out/clustering_by_degree.png"
set title "C(k) of a grown network (talentgrow 100000 3 3) and of ten configuration models (stubwire)"
set logscale xy
set format y "10^{%L}"
set xlabel "degree k"
set ylabel "mean clustering coefficient C(k)"
set key bottom left
plot "ck_grown.txt" using 1:2 with points pt 7 ps 0.3 lc rgb "#9ecae1" title "grown network, per degree", \
     "ckbin_grown.txt" using 1:2 with linespoints pt 7 lw 2 lc rgb "#1f77b4" title "grown network, bins x 1.5", \
     "ckbin_null.txt" using 1:2:3:4 with yerrorbars pt 5 lc rgb "#e6550d" notitle, \
     "ckbin_null.txt" using 1:2 with lines lw 2 lc rgb "#e6550d" title "configuration models, bins x 1.5 (range of ten)"
EOF
echo "figures written to $out"
