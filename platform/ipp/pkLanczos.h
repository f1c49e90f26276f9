#pragma once

#include "ipp/pkTypes.h"

#include <cstdint>

// Three-lobe Lanczos resizing of 8-bit planes (one byte per pixel), used to move
// chroma planes between subsampling schemes.
//
// A destination sample d maps to the source position s = (d + 0.5) x src / dst - 0.5
// (each axis on its own). The six source samples floor(s) - 2 .. floor(s) + 3 are
// weighted by L(s - i), L(t) = sinc(t) sinc(t / 3) (L(0) = 1); indices outside the
// plane take the edge sample (replicated border). The weights are normalised to
// sum 1, taken to 1/16384 (nearest), and the largest one absorbs what rounding
// left over, so they sum to exactly 16384. A sample is (sum + 8192) >> 14,
// clamped to 0..255. The horizontal pass runs first into the work buffer
// (rounded to 8 bits), the vertical pass from there; an axis whose length does
// not change is copied, which is what its weights (1 at the centre) give.

// The bytes of the weight table and of the work buffer for these sizes.
int pkResizeLanczosGetSize(pkSize srcSize, pkSize dstSize, int* specSize, int* bufferSize);
// Fills spec (specSize bytes, aligned to 4) with the weights for these sizes.
int pkResizeLanczosInit(pkSize srcSize, pkSize dstSize, void* spec, int specSize);
// Resizes one plane with an initialised spec and a work buffer of bufferSize bytes.
// On any error nothing is written.
int pkResizeLanczos(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, const void* spec,
                    uint8_t* buffer);

// Four interleaved channels (32-bit pixels) resized with a spec of the same sizes: every
// channel gets the bytes pkResizeLanczos gives for it as a plane of its own. Source row y
// (4 x srcSize.width bytes) is fetched on demand by source(context, y, row), each row
// at most once and in order, so a conversion can feed the scaler without a whole
// picture of its own; a few rows of the horizontal pass are kept. buffer holds
// pkResizeLanczosC4GetBufferSize bytes.
typedef void (*pkRowSource)(void* context, int y, uint8_t* row);
int pkResizeLanczosC4GetBufferSize(pkSize srcSize, pkSize dstSize, int* bufferSize);
int pkResizeLanczosC4(pkRowSource source, void* context, uint8_t* dst, int dstStep, const void* spec,
                      uint8_t* buffer);
