#pragma once

#include "CBinary.h"
#include "CObject.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CByteArray;

// One child of an atom container: its CObject type id is the atom's
// four-character type; the byte order is that of the integers in its payload.
class CAtom : public CObject {
public:
    CAtom(CBinary::ByteOrder order, uint32_t type);

    CBinary::ByteOrder GetByteOrder() const { return order; }

    // A new array holding the payload (the caller's reference; null for an
    // atom without payload).
    virtual int CreateBufferAndWrite(CByteArray*& out) = 0;
    virtual int Parse(CByteArray* payload) = 0;

private:
    CBinary::ByteOrder order;
};

// An atom of a type without a class of its own: the payload is kept as it came.
class CDefaultAtom : public CAtom {
public:
    CDefaultAtom(CBinary::ByteOrder order, uint32_t type);
    ~CDefaultAtom() override;

    // Keeps the array itself (no copy).
    int Parse(CByteArray* payload) override;
    // The kept array with a reference added, or null.
    int CreateBufferAndWrite(CByteArray*& out) override;

private:
    CByteArray* payload = nullptr;
};

// The 'mppd' atom: opaque bytes, kept as they came.
class CBinaryAtom : public CDefaultAtom {
public:
    CBinaryAtom(CBinary::ByteOrder order, uint32_t type);
};

} // namespace Orvelle::Kiv
