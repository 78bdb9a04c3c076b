// SPDX-License-Identifier: MIT
// Machine constants of IEEE 754 binary64, as the library computes with them.
#include "tavrix.h"

#include <cfloat>

double DblEpsilon(void) { return DBL_EPSILON; }
double DblMin(void) { return DBL_MIN; }
double DblMax(void) { return DBL_MAX; }
