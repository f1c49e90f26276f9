#pragma once
// The volume index of a package ("VOLINDEX.xml"): the number of the volume.
#include "CObject.h"
#include "CXmlSerialization.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CDcpVolumeIndex : public CObject, public CXmlSerialization {
public:
    static const char* const NamespaceUri;

    int32_t GetIndex() const { return index; }
    void SetIndex(int32_t value) { index = value; }

    using CXmlSerialization::Parse;
    using CXmlSerialization::Write;
    int Write(CXmlNode* document) override;
    // RESULT_ERROR without the root; a missing "Index" keeps the value.
    int Parse(CXmlNode* document) override;

private:
    int32_t index = 1;
};

} // namespace Orvelle::Kiv
