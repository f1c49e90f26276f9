#pragma once

#include "CXmlNode.h"

namespace Orvelle::Kiv {

// A processing instruction (the declaration of a document made here is one).
class CXmlProcessingInstruction : public CXmlNode {
private:
    explicit CXmlProcessingInstruction(XmlTreeNode* node);

    friend class CXmlNode;
};

} // namespace Orvelle::Kiv
