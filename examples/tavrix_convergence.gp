# SPDX-License-Identifier: MIT
# How tavrix converges with its step count N: the relative error of
# tavrix(b, x, N) against the total volatility s that made the price
# b = normalisedblack(x, s, +1), from the initial guess (N = 0) onward, for
# points across the plane: at the money, out of the money far below and above
# the inflection point s = sqrt(2|x|), deep in the tail, near the maximum and
# in the money.
#
# An error of exactly 0 cannot sit on a log axis; it is drawn on the line
# marked "exact". The curves are shifted sideways a little, each by its own
# amount, so that markers at the same error stay visible. Beyond the first steps what is left is the rounding of the
# price b itself, magnified by 1/f (the thin line of each point's colour is its
# attainable accuracy (1 + |1/f|) DBL_EPSILON).
#
#   gnuplot -e 'plugin="/path/to/build/bin/tavrix_in_gnuplot"; output="steps.png"' tavrix_convergence.gp
# It writes tavrix_convergence.png, or the file named by `output`.

if (!exists("plugin")) plugin = "tavrix_in_gnuplot"
if (!exists("output")) output = "tavrix_convergence.png"

# `import ... from` takes a literal file name; a macro puts the plug-in's path in.
normalisedblack_from = sprintf('"%s:normalisedblack"', plugin)
tavrix_from = sprintf('"%s:tavrix"', plugin)
accuracy_from = sprintf('"%s:impliedvolatilityattainableaccuracy"', plugin)
import normalisedblack(x,s,q) from @normalisedblack_from
import tavrix(beta,x,N) from @tavrix_from
import impliedvolatilityattainableaccuracy(x,s,q) from @accuracy_from

call = 1
last_step = 8
# Points (x, s), one per curve.
point_x = "0 -0.5 -1 -8 -32 -0.01 2"
point_s = "0.25 0.05 3 0.25 0.9 9 1"
exact_level = 1e-18

# One block per point: step count, relative error (0 moved to exact_level),
# attainable accuracy.
set print $errors
do for [k = 1:words(point_x)] {
    x = real(word(point_x, k))
    s = real(word(point_s, k))
    b = normalisedblack(x, s, call)
    attainable = impliedvolatilityattainableaccuracy(x, s, call)
    do for [N = 0:last_step] {
        error = abs(tavrix(b, x, N)/s - 1)
        print sprintf("%d %.17g %.17g", N, error > 0 ? error : exact_level, attainable)
    }
    print ""
    print ""
}
unset print

colours = "#000000 #1b9e77 #d95f02 #7570b3 #e7298a #66a61e #e6ab02"
point_title(k) = (b = normalisedblack(real(word(point_x, k)), real(word(point_s, k)), call), \
                  sprintf("x = %s, s = %s  (b = %.3g)", word(point_x, k), word(point_s, k), b))

set encoding utf8
set terminal png size 1000,650
set output output
set title "Convergence of tavrix(b, x, N) with the step count N, b = normalisedblack(x, s, +1)\nthin lines: attainable accuracy (1 + |1/f|) DBL\\_EPSILON of each point"
set xlabel "step count N (0: the initial guess)"
set ylabel "relative error |tavrix(b, x, N)/s − 1|"
set logscale y
set format y "10^{%T}"
set xrange [-0.3:last_step + 0.3]
set yrange [exact_level/10:10]
set xtics 1
set ytics 1e-18, 100
set grid xtics ytics
set key inside right top box opaque title "point (x, s)"
# Sideways shift of curve k, in steps.
shift(k) = 0.04*(k - (words(point_x) + 1)/2.0)
set label 1 "exact (error 0)" at graph 0.01, first exact_level offset 0,0.7 left
plot exact_level with lines linewidth 1 linecolor rgb "#808080" notitle, \
     for [k = 1:words(point_x)] $errors index (k - 1) using ($1 + shift(k)):2 with linespoints linewidth 2 pointtype 7 pointsize 1.2 \
         linecolor rgb word(colours, k) title point_title(k), \
     for [k = 1:words(point_x)] $errors index (k - 1) using 1:3 with lines linewidth 1 \
         linecolor rgb word(colours, k) notitle
unset output
