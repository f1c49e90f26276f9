#include "Media/Dfxp/CDfxpNode.h"

#include "ObjectReferences.h"

namespace Orvelle::Kiv {

CDfxpNode::CDfxpNode() : CObject(FourCharCode("dfxn")) {}

int CDfxpNode::GetObjectType() {
    return TypeNode;
}

} // namespace Orvelle::Kiv
