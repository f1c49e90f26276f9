#pragma once

// The remote-procedure access the window manager hands to scripting's
// remote access. Owned by the window manager.
class eRPC {
public:
    virtual ~eRPC() = default;
};
