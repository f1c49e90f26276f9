#pragma once

#include "CObject.h"
#include "ObjectReferences.h"

namespace Orvelle::Kiv::Test {

// A counted element that records its destruction and compares by id.
class CTestItem : public CObject {
public:
    explicit CTestItem(int id, int* destroyed = nullptr)
        : CObject(FourCharCode("tItm")), id(id), destroyed(destroyed) {}
    ~CTestItem() override {
        if (destroyed != nullptr) ++*destroyed;
    }

    bool Equals(const CTestItem* other) const { return other != nullptr && other->id == id; }

    int id;
    int* destroyed;
};

} // namespace Orvelle::Kiv::Test
