// SPDX-License-Identifier: MIT
// The Mills ratio and its slope, internal kernels of the pricing library (not exported).
#ifndef TAVRIX_MILLS_RATIO_H
#define TAVRIX_MILLS_RATIO_H

namespace tavrix {

// mills_ratio(z) = (1 - Phi(z)) / phi(z) = sqrt(pi/2) * erfcx(z/sqrt(2)), for z >= 0 (and +inf -> 0).
// Phi is the standard normal distribution function, phi its density.
double mills_ratio(double z);

// mills_ratio_slope(z) = -d/dz mills_ratio(z) = 1 - z * mills_ratio(z), for z >= 0 (and +inf -> 0),
// computed without the cancellation of that difference (it behaves like 1/z^2 for large z).
double mills_ratio_slope(double z);

}  // namespace tavrix

#endif
