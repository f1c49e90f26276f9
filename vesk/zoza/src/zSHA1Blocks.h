#pragma once

#include <cstddef>
#include <cstdint>

// The SHA-1 compression over whole 64-byte blocks, in its portable form and,
// where the processor has the SHA extensions, its hardware form. Callers go
// through zSHA1.h; the two forms are visible here so they can be held equal.
namespace zSHA1Blocks {

void Portable(uint32_t h[5], const uint8_t* data, size_t blocks);

// False when the processor lacks the instructions; h is then left as it was.
bool Hardware(uint32_t h[5], const uint8_t* data, size_t blocks);

bool HardwareAvailable();

} // namespace zSHA1Blocks
