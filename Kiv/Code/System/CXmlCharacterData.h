#pragma once

#include "CXmlNode.h"

namespace Orvelle::Kiv {

// A character-data section: text written without escaping.
class CXmlCharacterData : public CXmlNode {
public:
    CString* GetText() const;

private:
    explicit CXmlCharacterData(XmlTreeNode* node);

    friend class CXmlNode;
};

} // namespace Orvelle::Kiv
