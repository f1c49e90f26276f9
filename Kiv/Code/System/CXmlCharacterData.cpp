#include "CXmlCharacterData.h"

#include "CString.h"
#include "ObjectReferences.h"
#include "XmlTreeNode.h"

namespace Orvelle::Kiv {

CXmlCharacterData::CXmlCharacterData(XmlTreeNode* node) : CXmlNode(FourCharCode("<![C"), node) {}

CString* CXmlCharacterData::GetText() const {
    return new CString(node->text.c_str(), static_cast<int>(node->text.size()));
}

} // namespace Orvelle::Kiv
