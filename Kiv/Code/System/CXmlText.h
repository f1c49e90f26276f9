#pragma once

#include "CXmlNode.h"

namespace Orvelle::Kiv {

// Character data between markup.
class CXmlText : public CXmlNode {
public:
    CString* GetText() const;

private:
    explicit CXmlText(XmlTreeNode* node);

    friend class CXmlNode;
};

} // namespace Orvelle::Kiv
