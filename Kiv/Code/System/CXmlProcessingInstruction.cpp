#include "CXmlProcessingInstruction.h"

#include "ObjectReferences.h"

namespace Orvelle::Kiv {

CXmlProcessingInstruction::CXmlProcessingInstruction(XmlTreeNode* node)
    : CXmlNode(FourCharCode("<?xm"), node) {}

} // namespace Orvelle::Kiv
