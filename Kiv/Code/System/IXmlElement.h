#pragma once

#include "CXmlElement.h"
#include "ObjectReferences.h"

namespace Orvelle::Kiv {

// Base of an object built over one XML element: holds the node with a reference
// from construction and releases it when the holder is destroyed.
class IXmlElement {
public:
    virtual ~IXmlElement() { ReleaseReference(element); }

    IXmlElement(const IXmlElement&) = delete;
    IXmlElement& operator=(const IXmlElement&) = delete;

    // The node held, with a reference for the caller; null when none.
    CXmlElement* GetXmlElement() const { return AddReference(element); }

protected:
    // Adds a reference to the node (null holds nothing).
    explicit IXmlElement(CXmlElement* node) : element(AddReference(node)) {}

    CXmlElement* element;
};

} // namespace Orvelle::Kiv
