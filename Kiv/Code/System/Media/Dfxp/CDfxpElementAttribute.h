#pragma once

#include "CObject.h"

namespace Orvelle::Kiv {

class CString;

// One attribute of a caption document element: its name as it stood in the
// document (prefix included) and its value.
class CDfxpElementAttribute : public CObject {
public:
    CDfxpElementAttribute(CString* name, CString* value);
    ~CDfxpElementAttribute() override;

    // With a reference added.
    CString* GetName() const;
    CString* GetValue() const;

private:
    CString* name;
    CString* value;
};

} // namespace Orvelle::Kiv
