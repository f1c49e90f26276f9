// Base of every interface handed out by name ("roXIDisplay", "jigXIPluginInfo",
// ...). An interface is asked for by its class name; the pointer handed out
// carries one reference that the receiver releases.
//
// Every interface derives from xIUnknown alone (single, non-virtual), so an
// interface pointer and its xIUnknown sub-object share one address.
#pragma once

class xIUnknown {
public:
    // 0 and the interface (with one more reference) in *out, or -1 and null.
    // A null out pointer only asks whether the interface is offered.
    virtual int QueryInterface(const char* name, void** out) = 0;
    virtual int AddRef() = 0;
    virtual int Release() = 0;
    virtual ~xIUnknown() {}
};
