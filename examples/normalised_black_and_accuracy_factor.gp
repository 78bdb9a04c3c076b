# SPDX-License-Identifier: MIT
# The normalised Black function b(x, s) and its accuracy factor
# f = d ln b / d ln s over the total volatility s, for several log-moneyness
# values x of out-of-the-money calls, on log axes.
#
# The upper panel is normalisedblack(x, s, +1). The plug-in does not export the
# accuracy factor itself; it exports impliedvolatilityattainableaccuracy, which
# is (1 + |1/f|) DBL_EPSILON, and the lower panel draws
# |f| = 1 / (attainable accuracy / DBL_EPSILON - 1) from it. That inversion is
# exact to about |f| DBL_EPSILON relative, invisible at the factors drawn here.
# f tells how a relative error e in the price becomes a relative error e/f in
# the volatility: large in the tails, where the price is most sensitive to s,
# and small towards the maximum e^(x/2), where it hardly moves.
#
#   gnuplot -e 'plugin="/path/to/build/bin/tavrix_in_gnuplot"; output="b.png"' normalised_black_and_accuracy_factor.gp
# It writes normalised_black_and_accuracy_factor.png, or the file named by `output`.

if (!exists("plugin")) plugin = "tavrix_in_gnuplot"
if (!exists("output")) output = "normalised_black_and_accuracy_factor.png"

# `import ... from` takes a literal file name; a macro puts the plug-in's path in.
normalisedblack_from = sprintf('"%s:normalisedblack"', plugin)
accuracy_from = sprintf('"%s:impliedvolatilityattainableaccuracy"', plugin)
dblepsilon_from = sprintf('"%s:dblepsilon"', plugin)
dblmin_from = sprintf('"%s:dblmin"', plugin)
import normalisedblack(x,s,q) from @normalisedblack_from
import impliedvolatilityattainableaccuracy(x,s,q) from @accuracy_from
# gnuplot functions take at least one parameter; these ignore theirs.
import dblepsilon(unused) from @dblepsilon_from
import dblmin(unused) from @dblmin_from

call = 1
epsilon = dblepsilon(0)
smallest_price = dblmin(0)
log_moneyness = "0 -0.1 -1 -4 -16 -64"
colours = "#000000 #1b9e77 #d95f02 #7570b3 #e7298a #66a61e"

# Prices below DBL_MIN and factors that overflow or vanish are left out of the log axes.
price(x, s) = (b = normalisedblack(x, s, call), b >= smallest_price ? b : NaN)
accuracy_factor(x, s) = (a = impliedvolatilityattainableaccuracy(x, s, call)/epsilon - 1, \
                         a > 0 && a < 1e300 ? 1/a : NaN)

set encoding utf8
set terminal png size 900,950
set output output
set multiplot layout 2,1 title "Normalised Black function and its accuracy factor for out-of-the-money calls"
set logscale xy
set xrange [1e-3:100]
set format x "10^{%T}"
set format y "10^{%T}"
set samples 400
set grid xtics ytics
set key outside right top title "x" box

set title "normalised price b = normalisedblack(x, s, +1)"
set ylabel "b"
set yrange [1e-300:10]
set ytics 1e-300, 1e50
set xlabel "total volatility s = σ√T"
plot for [k = 1:words(log_moneyness)] price(real(word(log_moneyness, k)), x) \
     with lines linewidth 2 linecolor rgb word(colours, k) title word(log_moneyness, k)

set title "accuracy factor f = ∂ln b/∂ln s, as |f| = 1/(impliedvolatilityattainableaccuracy/DBL\\_EPSILON − 1)"
set ylabel "|f|"
set yrange [1e-6:1e6]
set ytics 1e-6, 100
plot for [k = 1:words(log_moneyness)] accuracy_factor(real(word(log_moneyness, k)), x) \
     with lines linewidth 2 linecolor rgb word(colours, k) title word(log_moneyness, k)
unset multiplot
unset output
