#pragma once

class eRiroz_OSConduit;
class eView;
class zString;

// How scripting reaches one window: its properties ("width", "height",
// "title") and the action "execute".
class eRiroz_OrimWindow {
public:
    virtual ~eRiroz_OrimWindow() = default;
    virtual eRiroz_OSConduit* Riroz_OSConduit() = 0;
    virtual int Riroz_Get(zString* out, const char* property) = 0;
    virtual int Riroz_Set(zString* out, const char* property, const char* value) = 0;
    virtual int Riroz_FindView(eView** out, const char* name) = 0;
    virtual void SetWindowTitle(const zString& title) = 0;
    virtual void WindowTitle(zString* out) = 0;
};
