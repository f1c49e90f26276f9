#include "Media/Metadata/StorePackage/CIpfsComment.h"

#include "CString.h"
#include "CXmlDocument.h"
#include "CXmlComment.h"
#include "ObjectReferences.h"
#include "RObject.h"

namespace Orvelle::Kiv {

CIpfsComment::CIpfsComment() : text(new CString("")) {}

CIpfsComment::CIpfsComment(CString* text) : text(text != nullptr ? AddReference(text) : new CString("")) {}

CIpfsComment::CIpfsComment(const char* text) : text(new CString(text != nullptr ? text : "")) {}

CIpfsComment::~CIpfsComment() {
    ReleaseReference(text);
}

void CIpfsComment::Set(CString* newText) {
    CString* kept = newText != nullptr ? AddReference(newText) : new CString("");
    ReleaseReference(text);
    text = kept;
}

void CIpfsComment::Set(const char* newText) {
    CString* kept = new CString(newText != nullptr ? newText : "");
    ReleaseReference(text);
    text = kept;
}

CString* CIpfsComment::GetText() {
    return AddReference(text);
}

int CIpfsComment::GetNodeType() {
    return NodeTypeComment;
}

CXmlNode* CIpfsComment::GetXmlNode() {
    RObject<CXmlDocument> document = CXmlDocument::Create();
    return document->CreateComment(text->GetChars());
}

} // namespace Orvelle::Kiv
