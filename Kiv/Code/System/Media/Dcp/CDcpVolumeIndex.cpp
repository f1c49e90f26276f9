#include "Media/Dcp/CDcpVolumeIndex.h"

#include "CXmlElement.h"
#include "Media/Dcp/DcpXml.h"
#include "Result.h"

namespace Orvelle::Kiv {

const char* const CDcpVolumeIndex::NamespaceUri = "http://www.smpte-ra.org/schemas/429-9/2007/AM";

int CDcpVolumeIndex::Write(CXmlNode* document) {
    int result = DcpXml::AddDeclaration(document);
    RObject<CXmlElement> root;
    if (result >= 0) result = DcpXml::AddRoot(document, "VolumeIndex", NamespaceUri, root);
    if (result >= 0) result = DcpXml::AddNumber(root, "Index", index);
    return result < 0 ? result : RESULT_OK;
}

int CDcpVolumeIndex::Parse(CXmlNode* document) {
    RObject<CXmlElement> root(DcpXml::Child(document, "VolumeIndex"));
    if (root == nullptr) return RESULT_ERROR;
    long long value = index;
    if (DcpXml::ReadNumber(root, "Index", value) == RESULT_OK) index = static_cast<int32_t>(value);
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
