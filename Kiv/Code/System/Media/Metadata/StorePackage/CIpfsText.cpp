#include "Media/Metadata/StorePackage/CIpfsText.h"

#include "CString.h"
#include "CXmlDocument.h"
#include "CXmlText.h"
#include "ObjectReferences.h"
#include "RObject.h"

namespace Orvelle::Kiv {

CIpfsText::CIpfsText() : text(new CString("")) {}

CIpfsText::CIpfsText(CString* text) : text(text != nullptr ? AddReference(text) : new CString("")) {}

CIpfsText::CIpfsText(const char* text) : text(new CString(text != nullptr ? text : "")) {}

CIpfsText::~CIpfsText() {
    ReleaseReference(text);
}

void CIpfsText::SetText(CString* newText) {
    CString* kept = newText != nullptr ? AddReference(newText) : new CString("");
    ReleaseReference(text);
    text = kept;
}

void CIpfsText::SetText(const char* newText) {
    CString* kept = new CString(newText != nullptr ? newText : "");
    ReleaseReference(text);
    text = kept;
}

CString* CIpfsText::GetText() {
    return AddReference(text);
}

int CIpfsText::GetNodeType() {
    return NodeTypeText;
}

CXmlNode* CIpfsText::GetXmlNode() {
    RObject<CXmlDocument> document = CXmlDocument::Create();
    return document->CreateText(text);
}

} // namespace Orvelle::Kiv
