# SPDX-License-Identifier: MIT
# Delta and gamma of a call across forwards, for three expiries, computed by
# Tavrix.xll's Greeks through the gnuplot plug-in tavrix_in_gnuplot.
#
# A call on a forward F struck at K = 100 with Black volatility 25 %: its delta
# dV/dF (left axis) runs from 0 to 1 across the strike, steeper the nearer the
# expiry; its gamma d2V/dF2 (right axis) is the slope of that curve, a peak at
# the money that narrows and rises as the expiry nears. Undiscounted: multiply
# by the discount factor for the Greeks of a premium paid today.
#
# Run it in the folder that holds the plug-in (build/bin), or name the plug-in:
#   cd build/bin && gnuplot ../../examples/black_delta_gamma_profile.gp
#   gnuplot -e 'plugin="/path/to/build/bin/tavrix_in_gnuplot"' black_delta_gamma_profile.gp
# It writes black_delta_gamma_profile.png, or the file named by `output`.

if (!exists("plugin")) plugin = "tavrix_in_gnuplot"
if (!exists("output")) output = "black_delta_gamma_profile.png"

# `import ... from` takes a literal file name; a macro puts the plug-in's path in.
delta_from = sprintf('"%s:blackdelta"', plugin)
gamma_from = sprintf('"%s:blackgamma"', plugin)
import blackdelta(F,K,sigma,T,q) from @delta_from
import blackgamma(F,K,sigma,T,q) from @gamma_from

strike = 100.0
volatility = 0.25
call = 1

set terminal png size 900,550
set output output
set title sprintf("Delta and gamma of a call (K = %g, volatility %g %%) across forwards", strike, 100 * volatility)
set xlabel "forward F"
set ylabel "delta dV/dF"
set y2label "gamma d^2V/dF^2"
set ytics nomirror
set y2tics
set yrange [0:1]
set y2range [0:*]
set key top left
set samples 301
plot [50:160] \
     blackdelta(x, strike, volatility, 1.0, call) with lines linewidth 2 linecolor rgb "#1f4e99" title "delta, T = 1", \
     blackdelta(x, strike, volatility, 0.25, call) with lines linewidth 2 linecolor rgb "#4f9ad6" title "delta, T = 0.25", \
     blackdelta(x, strike, volatility, 0.02, call) with lines linewidth 2 linecolor rgb "#a8d0f0" title "delta, T = 0.02", \
     blackgamma(x, strike, volatility, 1.0, call) axes x1y2 with lines linewidth 2 linecolor rgb "#8b0000" title "gamma, T = 1", \
     blackgamma(x, strike, volatility, 0.25, call) axes x1y2 with lines linewidth 2 linecolor rgb "#d2452f" title "gamma, T = 0.25", \
     blackgamma(x, strike, volatility, 0.02, call) axes x1y2 with lines linewidth 2 linecolor rgb "#f4a582" title "gamma, T = 0.02"
unset output
