#pragma once

#include "Media/CMemoryDataReference.h"

namespace Orvelle::Kiv {

class CByteArray;

// A coded access unit assembled on demand ('audr'). A subclass's Lock first
// calls this class's Lock and then assembles the bytes with SetAssembled;
// Unlock drops them again.
class CAccessUnitDataReference : public CMemoryDataReference {
public:
    explicit CAccessUnitDataReference(uint32_t typeId);
    ~CAccessUnitDataReference() override;

    bool IsType(uint32_t type) override;

    int GetLength() const override;
    unsigned char* GetData() const override;
    void Unlock() override;

protected:
    // Holds the assembled bytes (a reference added), dropping earlier ones.
    // Call only while locked.
    void SetAssembled(CByteArray* bytes);

private:
    CByteArray* assembled = nullptr;
};

} // namespace Orvelle::Kiv
