#pragma once

#include "CBinary.h"

namespace Orvelle::Kiv {

// A byte order as an object; the two process-wide instances exist from load on.
class CByteOrderConverter {
public:
    constexpr explicit CByteOrderConverter(CBinary::ByteOrder order) : order(order) {}
    virtual ~CByteOrderConverter() = default;

    CBinary::ByteOrder GetByteOrder() const { return order; }

    static CByteOrderConverter BigEndian;
    static CByteOrderConverter LittleEndian;

private:
    CBinary::ByteOrder order;
};

} // namespace Orvelle::Kiv
