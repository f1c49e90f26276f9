#pragma once

#include "xIUnknown.h"

class zRecord;
class zVariable;

// "roXISourceProperties": named properties a factory keeps in a source's
// configuration record.
class roXISourceProperties : public xIUnknown {
public:
    virtual bool SupportsProperty(const char* uniqueID, const zRecord& configuration, const char* name) = 0;
    // True and the value when the property is known.
    virtual bool GetProperty(const char* uniqueID, const zRecord& configuration, const char* name,
                             zVariable& out) = 0;
    // 0 when stored; non-zero for a property the factory does not know.
    virtual int SetProperty(const char* uniqueID, zRecord& configuration, const char* name,
                            const zVariable& value) = 0;
};
