#pragma once

#include "ipp/pkTypes.h"

#include <cstdint>

// Kernels of the picture processors on 8-bit images of four bytes per pixel
// (or one 8-bit plane). Steps are in bytes and hold the row; on any error
// nothing is written.

// Writes the 32-bit value (in the machine's byte order) into every pixel.
int pkSetC4(uint32_t value, uint8_t* dst, int dstStep, pkSize size);

// Lanczos resizing of four-byte pixels, each byte of a pixel on its own (the
// plane kernel of pkLanczos.h per channel, edge pixels replicated).
int pkResizeLanczosC4(const uint8_t* src, int srcStep, pkSize srcSize, uint8_t* dst, int dstStep,
                      pkSize dstSize);

// Single-rate deinterlace of one plane (size.width bytes a row) with the
// centre weight c of 256: each row becomes (above x s + row x (256 - 2s) +
// below x s + 128) >> 8 with s = (256 - c) / 2, the first and last rows
// standing in for their missing neighbour.
int pkDeinterlaceTriangle(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, pkSize size,
                          int centre);

// dst = (a + b + 1) >> 1 over length bytes.
int pkAverage(const uint8_t* a, const uint8_t* b, uint8_t* dst, int length);
