# SPDX-License-Identifier: MIT
# How accurately tavrix recovers the total volatility, over the whole plane of
# log-moneyness x and total volatility s, as a heat map.
#
# At each (x, s) the normalised call price b = normalisedblack(x, s, +1) is
# inverted with tavrix(b, x, 3), and the attained error |s recovered / s - 1| is
# divided by the attainable accuracy (1 + |1/f|) DBL_EPSILON, f the accuracy
# factor d ln b / d ln s (impliedvolatilityattainableaccuracy). Below 1 the
# recovery is better than one rounding error in the price allows to first
# order. Where b is below DBL_MIN (no normal double holds it) or rounds to its
# maximum e^(x/2) there is nothing to invert: those parts stay grey. The lines
# mark where the time value (b less the intrinsic value) is 1e-10, 1e-100 and
# 1e-300: the deep tails reach the last one. In the money, where the time value
# is about one ulp of b, one rounding of b destroys most of it (b may round to
# the intrinsic value itself, which recovers s = 0) while first-order
# propagation still promises an error well below 1: the ratio exceeds 1 along
# that seam. Deeper in the money the attainable accuracy is above 1 and the
# ratio small.
#
#   gnuplot -e 'plugin="/path/to/build/bin/tavrix_in_gnuplot"; output="map.png"' attained_accuracy_heat_map.gp
# It writes attained_accuracy_heat_map.png, or the file named by `output`.

if (!exists("plugin")) plugin = "tavrix_in_gnuplot"
if (!exists("output")) output = "attained_accuracy_heat_map.png"

# `import ... from` takes a literal file name; a macro puts the plug-in's path in.
normalisedblack_from = sprintf('"%s:normalisedblack"', plugin)
tavrix_from = sprintf('"%s:tavrix"', plugin)
accuracy_from = sprintf('"%s:impliedvolatilityattainableaccuracy"', plugin)
dblmin_from = sprintf('"%s:dblmin"', plugin)
import normalisedblack(x,s,q) from @normalisedblack_from
import tavrix(beta,x,N) from @tavrix_from
import impliedvolatilityattainableaccuracy(x,s,q) from @accuracy_from
# gnuplot functions take at least one parameter; this one ignores it.
import dblmin(unused) from @dblmin_from

steps = 3
call = 1
smallest_price = dblmin(0)
x_limit = 60.0
s_lowest = 1e-2
s_highest = 50.0
# Ratios below this (exact recoveries among them) get the palette's lowest colour.
ratio_floor = 1e-2

invertible(b, x) = b >= smallest_price && b < exp(x/2)
ratio(b, x, s) = abs(tavrix(b, x, steps)/s - 1) / impliedvolatilityattainableaccuracy(x, s, call)
shown_ratio(x, s) = (price = normalisedblack(x, s, call), \
                     invertible(price, x) ? (r = ratio(price, x, s), r > ratio_floor ? r : ratio_floor) : NaN)
# The total volatility at which the time value equals `level`: by symmetry the
# out-of-the-money price at -|x|, inverted; NaN where it falls outside the picture.
level_volatility(level, x) = (v = tavrix(level, -abs(x), steps), v >= s_lowest && v <= s_highest ? v : NaN)

set encoding utf8
set terminal png size 1000,700
set output output
set title "Attained accuracy of tavrix(b, x, 3), |s_{recovered}/s − 1|, in units of the attainable accuracy (1 + |1/f|) DBL\\_EPSILON\nb = normalisedblack(x, s, +1). White lines: time value 10^{-10}, 10^{-100}, 10^{-300}. Grey: no price to invert"
set xlabel "log-moneyness x = ln(F/K)   (x < 0: out of the money, x > 0: in the money)"
set ylabel "total volatility s = σ√T"
set cblabel "attained / attainable accuracy  (≤ 0.01 includes exact recoveries)"
set view map
set logscale y
set logscale cb
set format y "10^{%T}"
set format cb "10^{%T}"
set xrange [-x_limit:x_limit]
set yrange [s_lowest:s_highest]
set cbrange [ratio_floor:100]
set xtics 10
# Blue to yellow below 1, reds above: the bound is where the colour jumps.
set palette defined (0 "#0b1f4b", 0.25 "#2a6f97", 0.4 "#5fb49c", 0.5 "#f2e15a", 0.5 "#f4a340", 0.75 "#d7301f", 1 "#67000d")
set pm3d map corners2color c1
set object 1 rectangle from graph 0,0 to graph 1,1 behind fillcolor rgb "#c8c8c8" fillstyle solid noborder
unset key
# The level lines are named in the grey strip on the right, where they run flat.
set label 1 "10^{-10}" at 44, level_volatility(1e-10, 44) right offset -0.5,0 front
set label 2 "10^{-100}" at 52, level_volatility(1e-100, 52) center offset 0,0.9 front
set label 3 "10^{-300}" at 52, level_volatility(1e-300, 52) center offset 0,0.9 front
set samples 241
set isosamples 241
set urange [-x_limit:x_limit]
set vrange [log10(s_lowest):log10(s_highest)]
splot '++' using 1:(10**$2):(shown_ratio($1, 10**$2)) with pm3d notitle, \
      '+' using 1:(level_volatility(1e-10, $1)):(1) with lines linewidth 1.5 linecolor rgb "#ffffff" notitle, \
      '+' using 1:(level_volatility(1e-100, $1)):(1) with lines linewidth 1.5 linecolor rgb "#ffffff" notitle, \
      '+' using 1:(level_volatility(1e-300, $1)):(1) with lines linewidth 1.5 linecolor rgb "#ffffff" notitle
unset output
