#pragma once

#include "CXmlText.h"
#include "ObjectReferences.h"

namespace Orvelle::Kiv {

// Base of an object built over one XML text node: holds the node with a reference
// from construction and releases it when the holder is destroyed.
class IXmlText {
public:
    virtual ~IXmlText() { ReleaseReference(text); }

    IXmlText(const IXmlText&) = delete;
    IXmlText& operator=(const IXmlText&) = delete;

    // The node held, with a reference for the caller; null when none.
    CXmlText* GetXmlText() const { return AddReference(text); }

protected:
    // Adds a reference to the node (null holds nothing).
    explicit IXmlText(CXmlText* node) : text(AddReference(node)) {}

    CXmlText* text;
};

} // namespace Orvelle::Kiv
