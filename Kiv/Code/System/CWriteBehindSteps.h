#pragma once

#include <cstdint>

namespace Orvelle::Kiv {

class CStream;

// Hands the bytes of a file being written to the device while it is written,
// in steps of at least `step` bytes, for bytes that will not change again; a
// stream that cannot take the request is not asked again.
struct CWriteBehindSteps {
    int64_t step = 0;
    int64_t done = 0; // the bytes asked for so far end here
    bool on = true;
    // Asks for [done, end) once that is a step or more.
    void Advance(CStream* stream, int64_t end);
    // Asks for [done, end) whatever its size: the last bytes of the file.
    void Complete(CStream* stream, int64_t end);
};

} // namespace Orvelle::Kiv
