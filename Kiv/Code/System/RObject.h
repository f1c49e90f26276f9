#pragma once

#include "CObject.h"

namespace Orvelle::Kiv {

// Handle on a CObject-derived object. A handle made or assigned from a raw
// pointer adopts the reference that pointer carries; copying a handle adds one.
template <typename T> class RObject {
public:
    RObject(T* pointer = nullptr) : object(pointer) {}
    RObject(const RObject& other) : object(other.object) { AddRefTo(object); }
    // A handle of a derived class converts by adding a reference, like a copy.
    template <typename U> RObject(const RObject<U>& other) : object(other.ObjectPointer()) {
        AddRefTo(object);
    }

    virtual ~RObject() { SafeRelease(); }

    // Adopts the pointer's reference; assigning the pointer already held gives up one.
    RObject& operator=(T* pointer) {
        T* previous = object;
        object = pointer;
        if (previous != nullptr) static_cast<const CObject*>(previous)->Release();
        return *this;
    }

    RObject& operator=(const RObject& other) {
        SafeAcquire(other);
        return *this;
    }

    template <typename U> RObject& operator=(const RObject<U>& other) {
        SafeAcquire(other.ObjectPointer());
        return *this;
    }

    bool operator==(const RObject& other) const { return object == other.object; }
    bool operator!=(const RObject& other) const { return object != other.object; }
    bool operator==(T* pointer) const { return object == pointer; }
    bool operator!=(T* pointer) const { return object != pointer; }

    T* operator->() const { return object; }
    operator T*() const { return object; }
    T* ObjectPointer() const { return object; }

    // For out-parameters: the held object is released first, so a callee that
    // stores nothing leaves the handle empty.
    T** operator&() {
        SafeRelease();
        return &object;
    }

    // The held object with a reference the caller owns; null when empty.
    T* SafeAcquire() const {
        AddRefTo(object);
        return object;
    }

    // Holds the pointer with a reference of its own (the caller keeps its reference).
    void SafeAcquire(T* pointer) {
        if (pointer == object) return;
        // Reference the new object before letting go of the old one, which may own it.
        AddRefTo(pointer);
        T* previous = object;
        object = pointer;
        if (previous != nullptr) static_cast<const CObject*>(previous)->Release();
    }

    void SafeAcquire(const RObject& other) { SafeAcquire(other.object); }

    void SafeRelease() const {
        T* previous = object;
        object = nullptr;
        if (previous != nullptr) static_cast<const CObject*>(previous)->Release();
    }

private:
    static void AddRefTo(const T* pointer) {
        if (pointer != nullptr) static_cast<const CObject*>(pointer)->AddRef();
    }

    mutable T* object;
};

// Stores source in destination with an added reference. The destination is
// expected to be empty: what it held before is not released.
template <typename T, typename U> void SafeAcquire(T*& destination, U* const& source) {
    destination = source;
    if (destination != nullptr) static_cast<const CObject*>(destination)->AddRef();
}

} // namespace Orvelle::Kiv
