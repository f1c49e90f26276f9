#pragma once

class eRiroz_OSConduit;
class eWindow;
class zRecord;
class zString;

// How scripting reaches the application's windows.
class eRiroz_OrimApp {
public:
    virtual ~eRiroz_OrimApp() = default;
    virtual eRiroz_OSConduit* Riroz_OSConduit() = 0;
    virtual int Riroz_Get(zString* out, const char* name) = 0;
    virtual int Riroz_Set(zString* out, const char* name, const char* value) = 0;
    virtual int Riroz_FindWindow(eWindow** out, const char* name) = 0;
    virtual int Riroz_WindowCount(int& out) = 0;
    virtual int Riroz_WindowByIndex(eWindow** out, int index) = 0;
    virtual int Riroz_IndexForWindow(eWindow& window, int& out) = 0;
    virtual bool Riroz_ExecuteCommand(zRecord& command) = 0;
    virtual void Riroz_ExecuteAppCommand(const char* command) = 0;
};
