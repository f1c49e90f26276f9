#include "Media/Dfxp/CDfxpData.h"

#include "CList.h"
#include "CString.h"
#include "ObjectReferences.h"
#include "RObject.h"

namespace Orvelle::Kiv {

CDfxpData::CDfxpData() : CObject(FourCharCode("dfxd")), prefixes(new CList<CString>()) {}

CDfxpData::~CDfxpData() {
    ReleaseReference(prefixes);
}

void CDfxpData::AddDeclaredPrefix(const char* prefix) {
    if (prefix == nullptr || *prefix == 0) return;
    for (int i = 0; i < prefixes->GetCount(); i++) {
        RObject<CString> known(prefixes->Get(i));
        if (known->Equals(prefix)) return;
    }
    RObject<CString> added(new CString(prefix));
    prefixes->Add(added);
}

} // namespace Orvelle::Kiv
