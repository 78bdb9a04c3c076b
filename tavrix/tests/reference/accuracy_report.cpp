// SPDX-License-Identifier: MIT
// tavrix_accuracy_report [--steps N] [table folder]: the worst error of every operation of
// the pricing library per region and floating-point mode, in units of its bound
// (at most 1 meets the requirement), measured at the points of the reference
// tables, and the point where it occurs; tav_rix with N refinement steps (by default
// the count at which it must be fully accurate). Exit status 0 when every point is within
// its bound, 1 otherwise, 2 when the tables cannot be read. The Greeks and the normal
// model follow, from the tables of tavrix/tests/greeks, with their bounds.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "accuracy_checks.h"
#include "greeks_checks.h"

namespace {

struct region_summary {
  int checked = 0;
  int over = 0;
  double worst = -1;  // in units of the bound; +inf for a wrong sentinel or a NaN
  std::string at;
};

void record(region_summary& summary, const reference::check_result& c) {
  if (!c.checked) return;
  ++summary.checked;
  double units = reference::units_of_bound(c);
  if (std::isnan(units)) units = HUGE_VAL;
  if (!reference::within_bound(c)) ++summary.over;
  if (units > summary.worst) {
    summary.worst = units;
    summary.at = c.report;
  }
}

}  // namespace

int main(int argc, char** argv) {
  int steps = reference::tav_rix_steps;
  std::string directory = reference::reference_directory();
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--steps" && i + 1 < argc) {
      steps = std::atoi(argv[++i]);
    } else {
      directory = argument;
    }
  }
  std::vector<reference::normalised_point> points;
  std::vector<reference::black_case> cases;
  try {
    points = reference::read_normalised_points(directory);
    cases = reference::read_black_cases(directory);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 2;
  }
  std::printf("Worst error per operation and region, in units of its bound (<= 1 meets it),\n"
              "at %zu normalised points and %zu Black cases of %s; tav_rix with N = %d.\n\n",
              points.size(), cases.size(), directory.c_str(), steps);
  std::printf("%-36s %-13s %-12s %8s %6s %12s\n", "operation", "region", "mode", "checked", "over", "worst");
  std::vector<std::string> worst_points;
  bool all_within = true;
  for (const reference::operation op : reference::operations) {
    for (const char* region : reference::regions) {
      for (const reference::float_mode mode : reference::float_modes) {
        region_summary summary;
        if (reference::uses_black_cases(op)) {
          for (const auto& c : cases)
            if (c.region == region) record(summary, reference::check_case(op, c, mode));
        } else {
          for (const auto& p : points)
            if (p.region == region) record(summary, reference::check_point(op, p, mode, steps));
        }
        if (summary.checked == 0) continue;
        all_within = all_within && summary.over == 0;
        std::printf("%-36s %-13s %-12s %8d %6d %12.4g\n", reference::operation_name(op), region,
                    reference::float_mode_name(mode), summary.checked, summary.over, summary.worst);
        worst_points.push_back(std::string(reference::operation_name(op)) + " " + region + ": " + summary.at);
      }
    }
  }
  // The Greeks of Black's formula and the normal model.
  std::vector<greeks::row> greek_rows;
  try {
    greek_rows = greeks::read_rows(greeks::reference_directory());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 2;
  }
  std::printf("\nGreeks and the normal model, at %zu rows of %s:\n\n", greek_rows.size(),
              greeks::reference_directory().c_str());
  std::printf("%-36s %-16s %-15s %-12s %8s %6s %12s\n", "operation", "bound", "region", "mode", "checked", "over",
              "worst");
  for (const char* op : greeks::operations) {
    for (const char* region : greeks::regions) {
      for (const reference::float_mode mode : reference::float_modes) {
        region_summary summary;
        for (const greeks::row& r : greek_rows)
          if (r.operation == op && r.region == region) record(summary, greeks::check(r, mode));
        if (summary.checked == 0) continue;
        all_within = all_within && summary.over == 0;
        std::printf("%-36s %-16s %-15s %-12s %8d %6d %12.4g\n", op, greeks::bound_text(op), region,
                    reference::float_mode_name(mode), summary.checked, summary.over, summary.worst);
        worst_points.push_back(std::string(op) + " " + region + ": " + summary.at);
      }
    }
  }
  std::printf("\nWhere the worst errors occur:\n");
  for (const std::string& line : worst_points) std::printf("  %s\n", line.c_str());
  return all_within ? 0 : 1;
}
