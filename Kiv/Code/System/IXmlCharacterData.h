#pragma once

#include "CXmlCharacterData.h"
#include "ObjectReferences.h"

namespace Orvelle::Kiv {

// Base of an object built over one XML character-data section: holds the node with a reference
// from construction and releases it when the holder is destroyed.
class IXmlCharacterData {
public:
    virtual ~IXmlCharacterData() { ReleaseReference(data); }

    IXmlCharacterData(const IXmlCharacterData&) = delete;
    IXmlCharacterData& operator=(const IXmlCharacterData&) = delete;

    // The node held, with a reference for the caller; null when none.
    CXmlCharacterData* GetXmlCharacterData() const { return AddReference(data); }

protected:
    // Adds a reference to the node (null holds nothing).
    explicit IXmlCharacterData(CXmlCharacterData* node) : data(AddReference(node)) {}

    CXmlCharacterData* data;
};

} // namespace Orvelle::Kiv
