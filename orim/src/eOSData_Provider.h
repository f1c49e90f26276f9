#pragma once

struct eOSData;

// What a root view asks of the window it sits in: the platform data and the
// window's GUI lock.
class eOSData_Provider {
public:
    virtual ~eOSData_Provider() = default;
    // The provider's platform data; null when it has none.
    virtual eOSData* OSData() = 0;
    virtual void GUI_LockWrite() = 0;
    virtual void GUI_UnlockWrite() = 0;
    virtual void GUI_LockRead() = 0;
    virtual void GUI_UnlockRead() = 0;
};
