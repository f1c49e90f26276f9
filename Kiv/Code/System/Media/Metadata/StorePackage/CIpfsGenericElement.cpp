#include "Media/Metadata/StorePackage/CIpfsGenericElement.h"

#include "CString.h"
#include "ObjectReferences.h"

namespace Orvelle::Kiv {

CIpfsGenericElement::CIpfsGenericElement(CString* name)
    : name(name != nullptr ? AddReference(name) : new CString("")) {}

CIpfsGenericElement::CIpfsGenericElement(const char* name) : name(new CString(name != nullptr ? name : "")) {}

CIpfsGenericElement::~CIpfsGenericElement() {
    ReleaseReference(name);
}

void CIpfsGenericElement::SetName(CString* newName) {
    CString* kept = newName != nullptr ? AddReference(newName) : new CString("");
    ReleaseReference(name);
    name = kept;
}

void CIpfsGenericElement::SetName(const char* newName) {
    CString* kept = new CString(newName != nullptr ? newName : "");
    ReleaseReference(name);
    name = kept;
}

CString* CIpfsGenericElement::GetName() {
    return AddReference(name);
}

} // namespace Orvelle::Kiv
