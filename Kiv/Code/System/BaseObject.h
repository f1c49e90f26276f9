#pragma once

#include "CObject.h"

#include <cstdint>

namespace Orvelle::Kiv {

// The untyped root of the value handles. A handle is empty or holds one
// library object with exactly one reference: made from a pointer it adopts
// the reference that pointer carries, copied it adds one, destroyed it
// releases its own.
class BaseObject {
public:
    BaseObject() : object(nullptr) {}
    // Adopts the caller's reference.
    BaseObject(CObject* object) : object(object) {}
    BaseObject(const BaseObject& other);
    virtual ~BaseObject();

    // Adopts the pointer's reference; the object already held changes nothing.
    BaseObject& operator=(CObject* other);
    // Shares the other handle's object (a reference added).
    BaseObject& operator=(const BaseObject& other);

    bool operator==(const CObject* other) const { return object == other; }
    bool operator!=(const CObject* other) const { return object != other; }
    bool operator==(const BaseObject& other) const { return object == other.object; }
    bool operator!=(const BaseObject& other) const { return object != other.object; }

    // The held object; no reference is added.
    operator CObject*() const { return object; }

    // Adds a reference to the held object and yields the handle itself, for
    // handing a reference to a function that adopts it.
    BaseObject& operator++(int);

    // The held object's type; the handle must not be empty.
    uint32_t GetType() const { return object->GetType(); }
    bool IsType(uint32_t type) const { return object->IsType(type); }

    // The held object with a reference for the caller; null when empty.
    CObject* ToObject() const;
    // Holds the object with a reference of its own (the caller keeps its reference).
    void FromObject(CObject* other);

protected:
    CObject* object;
};

} // namespace Orvelle::Kiv
