#pragma once

#include "ipp/pkTypes.h"

#include <cstddef>
#include <cstdint>

// Copies, fills, mirroring and aligned memory. Image kernels take steps in bytes
// and check that each step holds the row they touch; on any error nothing is written.

// Copies len bytes; the ranges may overlap.
int pkCopy(const uint8_t* src, uint8_t* dst, int len);
// Copies len bytes between ranges that do not overlap, giving the bytes memcpy gives, and as fast
// where the target lies just past the source modulo the page (pkCopy.cpp says why that matters).
// Every row and whole picture the kernels and their callers copy goes through it; len 0 copies
// nothing.
void pkCopyBlock(const uint8_t* src, uint8_t* dst, size_t len);
// Sets len bytes to 0.
int pkZero(uint8_t* dst, int len);
// Writes the 16-bit value count times from dst, in the machine's byte order; dst need not be aligned.
int pkSet16(uint16_t value, uint8_t* dst, int count);

// Copies size.width bytes of each row.
int pkCopyC1(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, pkSize size);
// Copies size.width four-byte pixels of each row.
int pkCopyC4(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, pkSize size);
// ORs the four bytes of value into every four-byte pixel, in place.
int pkOrC4I(const uint8_t value[4], uint8_t* image, int step, pkSize size);
// Writes the image upside down (the first row becomes the last). Only the first
// three bytes of each destination pixel are written; the fourth keep their value.
int pkMirrorRowsAC4(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, pkSize size);

// len bytes aligned to 64, or null for a len of 0 or less or when memory runs out.
void* pkMalloc(int len);
// Frees what pkMalloc returned; null is ignored.
void pkFree(void* block);
