#pragma once

#include "CXmlNode.h"

namespace Orvelle::Kiv {

// A comment.
class CXmlComment : public CXmlNode {
private:
    explicit CXmlComment(XmlTreeNode* node);

    friend class CXmlNode;
};

} // namespace Orvelle::Kiv
