// Internal special functions of the pricing library (not exported).
#ifndef TAVRIX_SPECIAL_FUNCTIONS_H
#define TAVRIX_SPECIAL_FUNCTIONS_H

namespace tavrix {

// erfcx(z) = exp(z*z)*erfc(z), the scaled complementary error function, for every double z.
double erfcx(double z);

}  // namespace tavrix

#endif
