#pragma once

#include "CObject.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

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

// Handles compare by the objects they hold, with one another and with object
// pointers ('!=' follows from these). They take the exact types, so the
// handles' pointer conversions never make a comparison ambiguous.
template <class A, class B>
requires(std::is_base_of_v<BaseObject, A>&& std::is_base_of_v<BaseObject, B>) bool operator==(const A& a,
                                                                                              const B& b) {
    return static_cast<CObject*>(static_cast<const BaseObject&>(a)) ==
           static_cast<CObject*>(static_cast<const BaseObject&>(b));
}

template <class A, class P>
requires(std::is_base_of_v<BaseObject, A>&& std::is_convertible_v<P*, const CObject*>) bool
operator==(const A& a, P* pointer) {
    return static_cast<CObject*>(static_cast<const BaseObject&>(a)) == static_cast<const CObject*>(pointer);
}

template <class A>
requires(std::is_base_of_v<BaseObject, A>) bool operator==(const A& a, std::nullptr_t) {
    return static_cast<CObject*>(static_cast<const BaseObject&>(a)) == nullptr;
}

} // namespace Orvelle::Kiv
