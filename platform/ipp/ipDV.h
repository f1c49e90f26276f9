#pragma once

namespace Orvelle::ipp {

// 8x8 inverse DCT of 64 coefficients in row order (vertical frequency major),
// orthonormal scaling (a DC coefficient of 8 × v gives v everywhere), results
// rounded to nearest and saturated to 16 bits.
void ipDCT8x8Inv_16s_C1(const short* coefficients, short* target);

// The same, with level shift +128 and clipping to 0..255, into rows stride bytes apart.
void ipDCT8x8InvLSClip_16s8u_C1R(const short* coefficients, unsigned char* target, int stride);

// The 2-4-8 inverse DCT of field-adaptive DV blocks, in place: coefficient rows
// 0..3 hold the sum of the two fields, rows 4..7 their difference; output rows
// alternate between the fields (even rows first field). Same scaling as above.
void ipDCT2x4x8Inv_16s_C1I(short* coefficients);

} // namespace Orvelle::ipp
