#pragma once

#include "CObject.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CAtom;
class CByteArray;

// Reads and writes an atom container: the tag 'atom' (bytes "atom" for a
// big-endian container, "mota" for a little-endian one), the whole length T,
// then the children, each its type, its size including the 8-byte header and
// its payload; every integer 32-bit in the container's byte order.
class CAtomParser : public CObject {
public:
    static constexpr int MaxAtoms = 256;

    CAtomParser();
    ~CAtomParser() override;

    // Appends with a reference added; RESULT_ARRAY_FULL past MaxAtoms.
    int AddAtom(CAtom* atom);
    // The first atom of the type with a reference, or null.
    CAtom* GetAtomOfType(uint32_t type) const;
    int GetAtomCount() const { return count; }
    // The atom at index with a reference, or null outside the list.
    CAtom* GetAtom(int index) const;

    // Appends the children of the container. RESULT_ARGUMENT_NULL for null;
    // RESULT_ERROR when the bytes do not start with the tag;
    // RESULT_ARGUMENT_OUT_OF_RANGE when T exceeds the bytes. Children added
    // before a failure stay.
    int Parse(CByteArray* bytes);
    // A new little-endian container of every atom in order (the caller's
    // reference); nothing is made when an atom cannot give its payload.
    int CreateBufferAndWrite(uint32_t tag, CByteArray*& out);

private:
    CAtom* atoms[MaxAtoms] = {};
    int count = 0;
};

} // namespace Orvelle::Kiv
