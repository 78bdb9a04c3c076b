# SPDX-License-Identifier: MIT
# An equity option chain in spot terms: spot S, a continuously compounded rate r and a
# dividend yield d, premiums paid today. Tavrix.xll prices each strike with the
# Black-Scholes-Merton formula at the volatility smile(K), recovers the volatility from
# the premium, and gives the Greeks in spot terms, through the gnuplot plug-in
# tavrix_in_gnuplot.
#
# Run it in the folder that holds the plug-in (build/bin), or name the plug-in:
#   cd build/bin && gnuplot ../../examples/black_scholes_merton_equity_chain.gp
#   gnuplot -e 'plugin="/path/to/build/bin/tavrix_in_gnuplot"' black_scholes_merton_equity_chain.gp
# It writes black_scholes_merton_equity_chain.png, or the file named by `output`.

if (!exists("plugin")) plugin = "tavrix_in_gnuplot"
if (!exists("output")) output = "black_scholes_merton_equity_chain.png"

# `import ... from` takes a literal file name; a macro puts the plug-in's path in.
price_from = sprintf('"%s:blackscholesmerton"', plugin)
implied_from = sprintf('"%s:impliedblackscholesmertonvolatility"', plugin)
delta_from = sprintf('"%s:blackscholesmertondelta"', plugin)
gamma_from = sprintf('"%s:blackscholesmertongamma"', plugin)
vega_from = sprintf('"%s:blackscholesmertonvega"', plugin)
theta_from = sprintf('"%s:blackscholesmertontheta"', plugin)
rho_from = sprintf('"%s:blackscholesmertonrho"', plugin)
dividend_rho_from = sprintf('"%s:blackscholesmertondividendrho"', plugin)
import blackscholesmerton(S,K,sigma,T,r,d,q) from @price_from
import impliedblackscholesmertonvolatility(price,S,K,T,r,d,q) from @implied_from
import blackscholesmertondelta(S,K,sigma,T,r,d,q) from @delta_from
import blackscholesmertongamma(S,K,sigma,T,r,d,q) from @gamma_from
import blackscholesmertonvega(S,K,sigma,T,r,d,q) from @vega_from
import blackscholesmertontheta(S,K,sigma,T,r,d,q) from @theta_from
import blackscholesmertonrho(S,K,sigma,T,r,d,q) from @rho_from
import blackscholesmertondividendrho(S,K,sigma,T,r,d,q) from @dividend_rho_from

spot = 100.0
rate = 0.04
dividend_yield = 0.015
expiry = 0.75
forward = spot*exp((rate - dividend_yield)*expiry)
# out-of-the-money calls above the forward, puts below
kind(K) = K >= forward ? 1 : -1
smile(K) = 0.21 - 0.08*log(K/forward) + 0.25*log(K/forward)**2
premium(K) = blackscholesmerton(spot, K, smile(K), expiry, rate, dividend_yield, kind(K))
recovered(K) = impliedblackscholesmertonvolatility(premium(K), spot, K, expiry, rate, dividend_yield, kind(K))
# the Greeks of the call at each strike
greek_delta(K) = blackscholesmertondelta(spot, K, smile(K), expiry, rate, dividend_yield, 1)
greek_gamma(K) = blackscholesmertongamma(spot, K, smile(K), expiry, rate, dividend_yield, 1)
greek_vega(K) = blackscholesmertonvega(spot, K, smile(K), expiry, rate, dividend_yield, 1)
greek_theta(K) = blackscholesmertontheta(spot, K, smile(K), expiry, rate, dividend_yield, 1)
greek_rho(K) = blackscholesmertonrho(spot, K, smile(K), expiry, rate, dividend_yield, 1)
greek_dividend_rho(K) = blackscholesmertondividendrho(spot, K, smile(K), expiry, rate, dividend_yield, 1)

set terminal png size 1000,800
set output output
set multiplot layout 2,1 title sprintf("Equity chain from spot S = %g, r = %g, d = %g, T = %g (forward %.4g)", spot, rate, dividend_yield, expiry, forward)
set samples 41
set key top center
set xlabel "strike K"
set ylabel "volatility"
set title "Smile recovered from Black-Scholes-Merton premiums (out-of-the-money calls and puts)"
plot [60:150] smile(x) with lines linewidth 6 linecolor rgb "#a0c0e0" title "volatility the premiums were made with", \
     recovered(x) with points pointtype 7 pointsize 1.1 linecolor rgb "#8b0000" title "recovered by impliedblackscholesmertonvolatility"
set title "Greeks of the call in spot terms (per unit of S, sigma and year; rho per unit of rate)"
set ylabel "delta, 100 gamma"
set y2label "vega, theta, rho, dividend rho"
set y2tics
set ytics nomirror
set key top right
set samples 121
plot [60:150] greek_delta(x) axes x1y1 with lines linewidth 2 title "delta", \
     100*greek_gamma(x) axes x1y1 with lines linewidth 2 title "100 gamma", \
     greek_vega(x) axes x1y2 with lines linewidth 2 title "vega", \
     greek_theta(x) axes x1y2 with lines linewidth 2 title "theta", \
     greek_rho(x) axes x1y2 with lines linewidth 2 title "rho", \
     greek_dividend_rho(x) axes x1y2 with lines linewidth 2 title "dividend rho"
unset multiplot
unset output
