#include "Media/Dfxp/CDfxpText.h"

#include "CString.h"
#include "CXmlElement.h"
#include "CXmlText.h"
#include "ObjectReferences.h"
#include "RObject.h"

namespace Orvelle::Kiv {

CDfxpText::CDfxpText() = default;

CDfxpText::~CDfxpText() {
    ReleaseReference(text);
}

void CDfxpText::GetSample(CDfxpData*, CXmlElement* parent, bool* produced, long long, long long) {
    if (parent != nullptr && text != nullptr) {
        RObject<CXmlText> node(parent->CreateText(text));
        if (node != nullptr) parent->AddChildNode(node);
    }
    if (produced != nullptr) *produced = true;
}

void CDfxpText::Read(CDfxpElement*, CXmlNode* node, CDfxpData*) {
    if (node == nullptr) return;
    RObject<CString> read(static_cast<CXmlText*>(node)->GetText());
    SetText(read);
}

int CDfxpText::GetObjectType() {
    return TypeText;
}

CString* CDfxpText::GetName() {
    return nullptr;
}

CString* CDfxpText::GetText() const {
    return AddReference(text);
}

void CDfxpText::SetText(CString* value) {
    AddReference(value);
    ReleaseReference(text);
    text = value;
}

} // namespace Orvelle::Kiv
