#pragma once

#include "xIUnknown.h"

class zRecord;
class zString;

// Answered (as "roXICoreImageAccess") by the first renderer of the image
// filter asset: the filters it can apply and the widgets that edit them.
// Each call answers 0 on success.
class roXICoreImageAccess : public xIUnknown {
public:
    static constexpr const char* kName = "roXICoreImageAccess";

    virtual int FilterCount(int* count) = 0;
    virtual int FilterNameAt(int index, zString& name) = 0;
    virtual int FilterPrettyNameAt(int index, zString& name) = 0;
    // The filter's GUI description (see zGUIAccessor).
    virtual int FilterGetGUIRecordAt(int index, zRecord& gui) = 0;
};
