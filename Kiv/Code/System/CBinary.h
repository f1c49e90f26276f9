#pragma once

namespace Orvelle::Kiv {

// What the byte-order readers and writers share.
class CBinary {
public:
    // Only BigEndian swaps; any other value is the machine's little-endian order.
    enum ByteOrder : int { LittleEndian = 1, BigEndian = 2 };

    // Width of a variable-width integer field. Note that FieldType32 (3)
    // precedes FieldType24 (4).
    enum FieldType : int {
        FieldTypeNone = 0,
        FieldType8 = 1,
        FieldType16 = 2,
        FieldType32 = 3,
        FieldType24 = 4
    };

    // Widths 0 to 4 bytes give their field type and 0; any other width
    // RESULT_NOT_SUPPORTED with type left alone.
    static int ToFieldType(int width, FieldType& type);
};

} // namespace Orvelle::Kiv
