# SPDX-License-Identifier: MIT
# A saved tavrix_timing report as a picture: for each log-moneyness |x|, the
# average processor time per implied volatility inversion (upper panel) and the
# average accuracy ratio |attained| / ((1 + |1/f|) DBL_EPSILON) (lower panel),
# with the averages over all x as horizontal lines.
#
# The report is data/tavrix_timing_report.txt beside this script, or the file
# named by `report`; benchmark_summary.awk, beside this script, extracts its
# per-x summary lines. A new report comes from, for example,
#   build/bin/tavrix_timing 65536 0 1E-14 1E-8 1E-4 0.001 0.01 0.05 0.1 0.25 0.5 1 2 4 8 16 32 64 128 256 512
#
#   gnuplot -e 'report="my_run.txt"; output="benchmark.png"' benchmark_report.gp
# It writes benchmark_report.png, or the file named by `output`. It does not
# load the plug-in: the numbers are the report's.

script_folder = system(sprintf("dirname '%s'", ARG0))
if (!exists("report")) report = script_folder . "/data/tavrix_timing_report.txt"
if (!exists("output")) output = "benchmark_report.png"
summary_script = script_folder . "/benchmark_summary.awk"

table = sprintf("< awk -f '%s' '%s'", summary_script, report)
measured = system(sprintf("awk -v part=library -f '%s' '%s'", summary_script, report))
overall = system(sprintf("awk -v part=overall -f '%s' '%s'", summary_script, report))
overall_time = real(word(overall, 1))
overall_ratio = real(word(overall, 2))

set encoding utf8
set terminal png size 1000,800
set output output
set multiplot layout 2,1 title "tavrix\\_timing: ImpliedBlackVolatility per log-moneyness |x|\n" . measured
set style fill solid 0.8 border -1
set boxwidth 0.7
set grid ytics
stats table using 3:6 nooutput
# Room above the tallest bar for the key.
set xrange [-0.6:STATS_records - 0.4]
set xtics rotate by -45 nomirror
set key inside right top box opaque
set xlabel "|x| (out-of-the-money call, F = 1, T = 1, K = e^{|x|})"

set title "average processor time per inversion"
set ylabel "microseconds"
set yrange [0:1.45*STATS_max_x]
plot table using 0:3:xtic(1) with boxes linecolor rgb "#2a6f97" title "per |x|", \
     overall_time with lines linewidth 2 linecolor rgb "#d7301f" title sprintf("over all x: %.3g µs", overall_time)

set title "average accuracy ratio |attained| / ((1 + |1/f|) DBL\\_EPSILON); below 1: better than the first-order bound"
set ylabel "accuracy ratio"
set yrange [0:1.45*STATS_max_y]
plot table using 0:6:xtic(1) with boxes linecolor rgb "#5fb49c" title "per |x|", \
     overall_ratio with lines linewidth 2 linecolor rgb "#d7301f" title sprintf("over all evaluations: %.3g", overall_ratio)
unset multiplot
unset output
