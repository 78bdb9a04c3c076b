// SPDX-License-Identifier: MIT
// The bounds of density_product's paths (density_products.cpp), which its form over lanes
// (black_greeks_lanes.h) takes too: constants only, so that a file compiled for a wider
// instruction set can include it without defining a function that baseline code calls.
#ifndef TAVRIX_DENSITY_PRODUCT_CONSTANTS_H
#define TAVRIX_DENSITY_PRODUCT_CONSTANTS_H

namespace tavrix {
namespace density_product_constants {

constexpr double inverse_ln2 = 0x1.71547652b82fep+0;          // nearest n, no last bit needed
constexpr double plain_low = 0x1p-240, plain_high = 0x1p240;  // factors multiplied as they are
constexpr double plain_exponent = 700;                        // exp(-E) normal below it
// The factors span at most 2^6300; beyond E = 6000 the product is far below 2^-1075.
constexpr double wide_exponent = 6000;
// elementary::round_shift: adding and subtracting it rounds to an integer below 2^51.
constexpr double round_shift = 0x1.8p52;

}  // namespace density_product_constants
}  // namespace tavrix

#endif
