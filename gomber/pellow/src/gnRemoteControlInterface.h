#pragma once

#include "zRefCount.h"

class zRecord;

// The program's source menu as receivers see it: the menu as a record tree,
// and one chosen item applied.
class gnRemoteControlInterface : public zRefCount {
public:
    virtual void GetMenus(zRecord& menu) = 0;
    virtual void SetSourceFromMenuItem(zRecord& item) = 0;
};
