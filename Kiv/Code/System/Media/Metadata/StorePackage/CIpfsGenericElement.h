#pragma once

#include "Media/Metadata/StorePackage/CIpfsElement.h"

namespace Orvelle::Kiv {

// An element of any name: every store element without a class of its own.
class CIpfsGenericElement : public CIpfsElement {
public:
    // The string is referenced.
    explicit CIpfsGenericElement(CString* name);
    // The name is copied (null counts as empty).
    explicit CIpfsGenericElement(const char* name);
    ~CIpfsGenericElement() override;

    void SetName(CString* name);
    void SetName(const char* name);
    CString* GetName() override;

private:
    CString* name;
};

} // namespace Orvelle::Kiv
