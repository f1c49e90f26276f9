#pragma once

#include <cstdint>

// Shared vocabulary of the pixel kernels: image sizes and status codes.
// Every kernel checks its arguments and answers a status; a kernel that fails
// writes nothing.

struct pkSize {
    int width;
    int height;
};

enum pkStatus : int {
    pkOk = 0,
    pkErrNull = -1,   // a null image or buffer
    pkErrSize = -2,   // a width, height or length too small for the kernel
    pkErrStride = -3, // a row step smaller than the row the kernel touches
    pkErrFactor = -4, // a scale factor that is not a positive finite number
    pkErrMemory = -5, // the work buffer is missing or too large
    pkErrMatrix = -6, // a Y'CbCr matrix the kernel does not know
};
