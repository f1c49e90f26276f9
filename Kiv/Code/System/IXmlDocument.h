#pragma once

#include "CXmlDocument.h"
#include "ObjectReferences.h"

namespace Orvelle::Kiv {

// Base of an object built over one XML document: holds the node with a reference
// from construction and releases it when the holder is destroyed.
class IXmlDocument {
public:
    virtual ~IXmlDocument() { ReleaseReference(document); }

    IXmlDocument(const IXmlDocument&) = delete;
    IXmlDocument& operator=(const IXmlDocument&) = delete;

    // The node held, with a reference for the caller; null when none.
    CXmlDocument* GetXmlDocument() const { return AddReference(document); }

protected:
    // Adds a reference to the node (null holds nothing).
    explicit IXmlDocument(CXmlDocument* node) : document(AddReference(node)) {}

    CXmlDocument* document;
};

} // namespace Orvelle::Kiv
