// SPDX-License-Identifier: MIT
// Makes the build check that tavrix.h declares every operation of the table
// (pricing/tavrix_operations.def) with the argument count and kinds and the
// result kind of its entry: the static assertions of tavrix_operations.h.
// No code.
#include "tavrix_operations.h"
