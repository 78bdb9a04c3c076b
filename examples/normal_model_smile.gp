# SPDX-License-Identifier: MIT
# A normal-volatility smile recovered from normal-model (Bachelier) prices, for
# a rate near zero whose strikes go negative, computed by Tavrix.xll through the
# gnuplot plug-in tavrix_in_gnuplot.
#
# A forward rate of 0.5 % with options struck from -1.5 % to 3 %, two years to
# expiry: each strike is priced with `bachelier` at the normal volatility
# smile(K) (out-of-the-money puts below the forward, calls above), and
# `impliednormalvolatility` recovers the volatility from that price. Black's
# model has no price at a negative strike; the normal model has one everywhere.
#
# Run it in the folder that holds the plug-in (build/bin), or name the plug-in:
#   cd build/bin && gnuplot ../../examples/normal_model_smile.gp
#   gnuplot -e 'plugin="/path/to/build/bin/tavrix_in_gnuplot"' normal_model_smile.gp
# It writes normal_model_smile.png, or the file named by `output`.

if (!exists("plugin")) plugin = "tavrix_in_gnuplot"
if (!exists("output")) output = "normal_model_smile.png"

# `import ... from` takes a literal file name; a macro puts the plug-in's path in.
bachelier_from = sprintf('"%s:bachelier"', plugin)
implied_from = sprintf('"%s:impliednormalvolatility"', plugin)
import bachelier(F,K,sigma_n,T,q) from @bachelier_from
import impliednormalvolatility(price,F,K,T,q) from @implied_from

forward = 0.005
expiry = 2.0
# Normal volatilities in rate units a year (0.0075 is 75 basis points).
smile(K) = 0.0075 + 0.5 * (K - forward)**2 - 0.04 * (K - forward)
kind(K) = K >= forward ? 1 : -1
price(K) = bachelier(forward, K, smile(K), expiry, kind(K))
recovered(K) = impliednormalvolatility(price(K), forward, K, expiry, kind(K))

set terminal png size 800,500
set output output
set title sprintf("Normal volatility recovered from Bachelier prices (F = %g %%, T = %g)", 100 * forward, expiry)
set xlabel "strike K (%)"
set ylabel "normal volatility (basis points a year)"
set key top center
set samples 46
# x is the strike in per cent.
plot [-1.5:3] 10000 * smile(x / 100) with lines linewidth 6 linecolor rgb "#a0c0e0" \
       title "volatility the prices were made with", \
     10000 * recovered(x / 100) with points pointtype 7 pointsize 1.2 linecolor rgb "#8b0000" \
       title "volatility recovered from the price"
unset output
