#include "Media/Metadata/StorePackage/CIpfsNode.h"

#include "CByteArray.h"
#include "CList.h"
#include "CStream.h"
#include "CString.h"
#include "CXmlAttribute.h"
#include "CXmlDocument.h"
#include "CXmlElement.h"
#include "CXmlText.h"
#include "Console.h"
#include "Media/Metadata/StorePackage/CIpfsElement.h"
#include "Media/Metadata/StorePackage/CIpfsText.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

constexpr uint32_t XmlElementType = FourCharCode("<n/>");
constexpr uint32_t XmlTextType = FourCharCode(">t</");

} // namespace

CIpfsNode::CIpfsNode() : CObject(FourCharCode("ipfn")) {}

CIpfsNode* CIpfsNode::CreateIpfsFromFilepath(const char* path) {
    RObject<CXmlDocument> document = path != nullptr ? CXmlDocument::CreateWithFileAtPath(path) : nullptr;
    RObject<CXmlElement> package = document != nullptr ? document->GetChildElement("package") : nullptr;
    if (package == nullptr) {
        Console::SystemLog(1, "Error: CIpfsNode* CIpfsNode::CreateIpfsFromFilepath(const char* filepath) : "
                              "Invalid Ipfs Xml document. \n");
        return nullptr;
    }
    return CreateIpfsFromXmlNode(package);
}

CIpfsNode* CIpfsNode::CreateIpfsFromXmlNode(CXmlNode* node) {
    if (node == nullptr) return nullptr;
    if (node->GetType() == XmlTextType) {
        RObject<CString> text = static_cast<CXmlText*>(node)->GetText();
        return new CIpfsText(text.ObjectPointer());
    }
    if (node->GetType() != XmlElementType) {
        Console::SystemLog(1,
                           "Error : CIpfsNode* CIpfsNode::Read(CXmlNode* xmlNode) : Should never happen! \n");
        return nullptr;
    }
    auto* xmlElement = static_cast<CXmlElement*>(node);
    // Store documents are written back with the names they were read with, prefixes and all.
    RObject<CString> name = xmlElement->GetWrittenName();
    CIpfsElement* element = CIpfsElement::Create(name);
    RObject<CList<CXmlAttribute>> xmlAttributes = xmlElement->GetAttributes();
    for (int i = 0; i < xmlAttributes->GetCount(); ++i) {
        RObject<CXmlAttribute> attribute = xmlAttributes->Get(i);
        RObject<CString> attributeName = attribute->GetWrittenName();
        RObject<CString> attributeValue = attribute->GetValue();
        element->SetAttribute(attributeName.ObjectPointer(), attributeValue.ObjectPointer());
    }
    RObject<CList<CXmlNode>> children = node->GetChildNodes();
    for (int i = 0; i < children->GetCount(); ++i) {
        RObject<CXmlNode> child = children->Get(i);
        RObject<CIpfsNode> converted = CreateIpfsFromXmlNode(child);
        if (converted != nullptr) element->AddChildNode(converted);
    }
    return element;
}

int CIpfsNode::Write(CStream* stream) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CXmlDocument> document = CXmlDocument::Create();
    RObject<CXmlNode> root = GetXmlNode();
    if (document == nullptr || root == nullptr || document->AddChildNode(root) != RESULT_OK)
        return RESULT_FORMAT_ERROR;
    RObject<CByteArray> bytes = document->GetBytes();
    if (bytes == nullptr) return RESULT_FORMAT_ERROR;
    return stream->Write(bytes->GetData(), bytes->GetLength());
}

} // namespace Orvelle::Kiv
