#include "CXmlText.h"

#include "CString.h"
#include "ObjectReferences.h"
#include "XmlTreeNode.h"

namespace Orvelle::Kiv {

CXmlText::CXmlText(XmlTreeNode* node) : CXmlNode(FourCharCode(">t</"), node) {}

CString* CXmlText::GetText() const {
    return new CString(node->text.c_str(), static_cast<int>(node->text.size()));
}

} // namespace Orvelle::Kiv
