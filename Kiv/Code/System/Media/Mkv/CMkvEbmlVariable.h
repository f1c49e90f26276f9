#pragma once

#include <cstdint>

namespace Orvelle::Kiv {

class CByteArray;
class CStream;

// An EBML variable-length integer, as used for element IDs and element sizes.
// The coded form is the number whose big-endian bytes stand in the file: a
// marker bit 1 << (7 × width) above the value's bits. A value with every bit of
// its width set is the EBML marker of an unknown value and reads as -1.
class CMkvEbmlVariable {
public:
    // The empty variable: width 0, writes nothing.
    CMkvEbmlVariable() = default;
    // From a coded form, such as an element ID as the format prints it (0x1A45DFA3).
    // Without a marker bit in bits 7, 14, ..., 56 the result has width 0.
    explicit CMkvEbmlVariable(uint64_t coded);
    // A value in an explicit width (1 to 8); value 0 with width 0 is the empty variable.
    CMkvEbmlVariable(uint64_t value, uint64_t width);

    // The width a value needs (the all-ones value of a width is never chosen);
    // -1 above 2^56 - 2.
    static int64_t GetMinimumLength(uint64_t value);

    int64_t GetValue() const { return value; }
    uint64_t GetLength() const { return length; }
    uint64_t GetVariable() const { return variable; }
    // The signed reading of lacing size differences: the value less the bias of
    // its width (widths 1 to 4; 0 for others).
    int64_t GetSignedValue() const;
    // The coded form's bytes, most significant first (one reference, the caller's).
    CByteArray* GetByteArray() const;

    // The width read (1 to 8), RESULT_END_OF_STREAM at the end of the stream, or
    // RESULT_ERROR when 8 bytes hold no marker.
    int Read(CStream* stream);
    // The width written, or the first negative stream result.
    int Write(CStream* stream) const;

private:
    void Build(uint64_t bits, uint64_t width);

    int64_t value = 0;
    uint64_t length = 0;
    uint64_t variable = 0;
};

} // namespace Orvelle::Kiv
