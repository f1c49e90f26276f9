#pragma once

#include "CObject.h"

namespace Orvelle::Kiv {

class CString;

// One attribute of a store package element: a name and a text value.
class CIpfsAttr : public CObject {
public:
    // Both strings are referenced (null stays null).
    CIpfsAttr(CString* name, CString* value);
    ~CIpfsAttr() override;

    // The strings with a reference for the caller.
    CString* GetName();
    CString* GetValue();
    // Replace the string, keeping a reference to the new one.
    void SetName(CString* name);
    void SetValue(CString* value);

private:
    CString* name;
    CString* value;
};

} // namespace Orvelle::Kiv
