#pragma once

#include "zRecord.h"

// The media format record's "ycbcr_matrix" (int32): the Y'CbCr matrix of a
// picture's samples, 'r709' or 'r601'; missing or 0 when the source does not say.
inline constexpr unsigned int kMoYCbCrMatrix = z4CC("mycm");

// Which matrix Y'CbCr pictures are coded with, named by the media library's
// colour-space codes. No state: every operation is static.
class moYCbCrMatrix {
public:
    static constexpr unsigned int k601 = z4CC("r601");
    static constexpr unsigned int k709 = z4CC("r709");

    // True for the colour-space codes that name a matrix: 'r709', 'r601',
    // 'n601' and 'p601'.
    static bool IsNamed(unsigned int code);
    // The matrix of a picture: the one the code names ('n601' and 'p601' are
    // 601), else by the picture's height: HD (720 lines and more) 709, SD 601.
    static unsigned int For(unsigned int code, int height);
};
