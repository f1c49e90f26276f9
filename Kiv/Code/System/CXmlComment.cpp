#include "CXmlComment.h"

#include "ObjectReferences.h"

namespace Orvelle::Kiv {

CXmlComment::CXmlComment(XmlTreeNode* node) : CXmlNode(FourCharCode("<!--"), node) {}

} // namespace Orvelle::Kiv
