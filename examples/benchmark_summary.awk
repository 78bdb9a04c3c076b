# SPDX-License-Identifier: MIT
# Extracts the per-x summary of a tavrix_timing report for gnuplot.
#
#   awk -f benchmark_summary.awk report.txt                 # the table, one line per x
#   awk -v part=library -f benchmark_summary.awk report.txt # what was measured, one line
#   awk -v part=overall -f benchmark_summary.awk report.txt # averages over all x, one line
#
# The table's columns, separated by blanks: |x| as the report prints it, the
# number of prices inverted, the average time per inversion in microseconds,
# the number of successful inversions, their average volatility and the average
# accuracy ratio |attained| / ((1 + |1/f|) DBL_EPSILON). A report line "# |x|=..."
# opens each x; the "# Total implied volatility evaluations: ..." line after it
# closes it. `overall` prints the average time over all x and the average
# accuracy ratio over all evaluations; `library` prints the number of points per
# x and the library's description from the "Loaded" line.

BEGIN { FS = "\t" }

# Echo line: program name, number of points, the x values.
$1 == "tavrix_timing" { points = $2 }

/^Loaded / {
    description = $0
    sub(/^Loaded /, "", description)
    sub(/ on [0-9-]+ from .*$/, "", description)  # build date and folder
}

/^# \|x\|=/ {
    x = $1
    sub(/^# \|x\|=/, "", x)
}

/^# Total implied volatility evaluations: / {
    evaluations = $1; sub(/^.*: /, "", evaluations)
    time = $2; sub(/^Average time: /, "", time); sub(/ microseconds$/, "", time)
    successes = $3; sub(/^Average volatility \[/, "", successes); sub(/\].*$/, "", successes)
    volatility = $3; sub(/^.*: /, "", volatility)
    ratio = $4; sub(/^.*: /, "", ratio)
    if (part == "" || part == "table") print x, evaluations, time, successes, volatility, ratio
}

/^Average over [0-9]+ different values for x:/ {
    overall_time = $0
    sub(/^[^:]*: */, "", overall_time); sub(/ .*$/, "", overall_time)
}

/^Total average / {
    overall_ratio = $0
    sub(/^.*: /, "", overall_ratio); sub(/\.$/, "", overall_ratio)
}

END {
    if (part == "library") print points " points per x, " description
    if (part == "overall") print overall_time, overall_ratio
}
