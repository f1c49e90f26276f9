#pragma once

#include "BaseObject.h"
#include "ObjectReferences.h"

#include <type_traits>

namespace Orvelle::Kiv {

// What a first layer stands on: the shared part, and no typed pointer of a
// base class to keep in step.
class ObjectRoot : public virtual BaseObject {
protected:
    ObjectRoot() = default;
    explicit ObjectRoot(const void*) {}
    ObjectRoot(const ObjectRoot&) = default;
    ObjectRoot& operator=(const ObjectRoot&) = default;

    void SetTyped(const void*) {}
};

// A typed layer of a value handle for the library class C. Base is the handle
// class of C's base class, or void for a first layer, which derives virtually
// from BaseObject; all layers of one handle share that single BaseObject part.
// Each layer keeps its own typed pointer to the same object.
//
// A layer's own constructors set only its typed pointer: the shared part is
// set by the named handle class. An Object used on its own is therefore a
// typed view that owns nothing until it is assigned to.
template <class C, class Base = void>
class Object : public std::conditional_t<std::is_void_v<Base>, ObjectRoot, Base> {
    using Parent = std::conditional_t<std::is_void_v<Base>, ObjectRoot, Base>;

public:
    using ClassType = C;

    Object() : BaseObject(), Parent(), typed(nullptr) {}
    Object(C* pointer) : BaseObject(), Parent(pointer), typed(pointer) {}
    Object(const Object& other) : BaseObject(), Parent(other), typed(other.typed) {}
    ~Object() override = default;

    // Adopts the pointer's reference; every typed pointer becomes the pointer.
    Object& operator=(C* pointer) {
        BaseObject::operator=(static_cast<CObject*>(pointer));
        SetTyped(pointer);
        return *this;
    }
    // Shares the other handle's object.
    Object& operator=(const Object& other) {
        BaseObject::operator=(static_cast<const BaseObject&>(other));
        SetTyped(other.typed);
        return *this;
    }

    // The typed pointer; no reference is added.
    operator C*() const { return typed; }

    // The object with a reference for the caller; null when empty.
    C* ToObject() const { return AddReference(typed); }
    // Adds a reference and makes this layer a view of the object with its
    // shared part empty: the reference belongs to whoever builds a named
    // handle from the view (as the named classes' static FromObject do).
    void FromObject(C* pointer) {
        AddReference(pointer);
        BaseObject::operator=(static_cast<CObject*>(nullptr));
        SetTyped(pointer);
    }

protected:
    void SetTyped(C* pointer) {
        typed = pointer;
        Parent::SetTyped(pointer);
    }

    C* typed;
};

} // namespace Orvelle::Kiv
