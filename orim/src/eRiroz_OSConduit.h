#pragma once

// The scripting conduit of a scriptable object (an application, a window or
// a view): the handle that scripting keeps for it. Made on first request
// and owned by the object it names.
class eRiroz_OSConduit {
public:
    explicit eRiroz_OSConduit(void* owner) : fOwner(owner) {}
    virtual ~eRiroz_OSConduit() = default;
    eRiroz_OSConduit(const eRiroz_OSConduit&) = delete;
    eRiroz_OSConduit& operator=(const eRiroz_OSConduit&) = delete;

    void* Owner() const { return fOwner; }

private:
    void* fOwner;
};
