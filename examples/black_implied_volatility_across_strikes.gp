# SPDX-License-Identifier: MIT
# The implied volatility recovered from Black call prices across strikes,
# computed by Tavrix.xll through the gnuplot plug-in tavrix_in_gnuplot.
#
# Each strike K is priced with Black's formula at the volatility smile(K); the
# plug-in then recovers the volatility from that price. Both curves are drawn:
# where they coincide the recovery is exact to the eye.
#
# Run it in the folder that holds the plug-in (build/bin), or name the plug-in:
#   cd build/bin && gnuplot ../../examples/black_implied_volatility_across_strikes.gp
#   gnuplot -e 'plugin="/path/to/build/bin/tavrix_in_gnuplot"' black_implied_volatility_across_strikes.gp
# It writes black_implied_volatility_across_strikes.png, or the file named by `output`.

if (!exists("plugin")) plugin = "tavrix_in_gnuplot"
if (!exists("output")) output = "black_implied_volatility_across_strikes.png"

# `import ... from` takes a literal file name; a macro puts the plug-in's path in.
black_from = sprintf('"%s:black"', plugin)
implied_from = sprintf('"%s:impliedblackvolatility"', plugin)
import black(F,K,sigma,T,q) from @black_from
import impliedblackvolatility(price,F,K,T,q) from @implied_from

forward = 100.0
expiry = 0.5
call = 1
smile(K) = 0.2 + 0.3*log(K/forward)**2
call_price(K) = black(forward, K, smile(K), expiry, call)
recovered(K) = impliedblackvolatility(call_price(K), forward, K, expiry, call)

set terminal png size 800,500
set output output
set title sprintf("Implied volatility recovered from Black call prices (F = %g, T = %g)", forward, expiry)
set xlabel "strike K"
set ylabel "volatility"
set key top center
set samples 61
plot [40:250] smile(x) with lines linewidth 6 linecolor rgb "#a0c0e0" title "volatility the prices were made with", \
     recovered(x) with points pointtype 7 pointsize 1.2 linecolor rgb "#8b0000" title "volatility recovered from the price"
unset output
