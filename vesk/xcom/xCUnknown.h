// Base of objects that offer interfaces. An implementation derives from each
// interface it offers and from xCUnknown, forwards the xIUnknown calls with
// XCUNKNOWN_FORWARD_IUNKNOWN, and overrides Concrete_QueryInterface:
//
//   int Concrete_QueryInterface(const char* name, void** out) override {
//       if (CompareInterfaceName(name, "roXIDisplay"))
//           return GetInterface(static_cast<roXIDisplay*>(this), out);
//       return xCUnknown::Concrete_QueryInterface(name, out);
//   }
#pragma once

#include <atomic>

#include "xIUnknown.h"

class xCUnknown {
public:
    xCUnknown() : fRefCount(1) {}
    xCUnknown(const xCUnknown&) = delete;
    xCUnknown& operator=(const xCUnknown&) = delete;
    virtual ~xCUnknown();

    // Hands out an interface: with an out pointer, stores it and adds one
    // reference. 0 in every case.
    virtual int GetInterface(xIUnknown* iface, void** out);
    // The base offers nothing: null through the out pointer, -1.
    virtual int Concrete_QueryInterface(const char* name, void** out);

    // Both return the new count; the release of the last reference deletes the object.
    int Concrete_AddRef();
    int Concrete_Release();
    // Adds a reference only while one is still held: 0 (and nothing added)
    // once the last release began deleting the object. For a registry that
    // hands out objects which another thread may be releasing meanwhile; the
    // registry's lock must keep the object's memory while it asks.
    int Concrete_AddRefUnlessZero();
    int RefCount() const { return fRefCount.load(); }

    // True when both names are present and equal byte for byte.
    static bool CompareInterfaceName(const char* a, const char* b);

private:
    std::atomic<int> fRefCount;
};

// The three xIUnknown operations of an implementation class, forwarded to its
// xCUnknown base (one override serves every interface the class derives from).
#define XCUNKNOWN_FORWARD_IUNKNOWN                                                                           \
    int QueryInterface(const char* name, void** out) override {                                              \
        return Concrete_QueryInterface(name, out);                                                           \
    }                                                                                                        \
    int AddRef() override {                                                                                  \
        return Concrete_AddRef();                                                                            \
    }                                                                                                        \
    int Release() override {                                                                                 \
        return Concrete_Release();                                                                           \
    }
