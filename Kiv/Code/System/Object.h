#pragma once

#include "BaseObject.h"
#include "ObjectReferences.h"

namespace Orvelle::Kiv {

// A typed layer of a value handle for the library class C. Base is the handle
// class of C's base class, or void for a first layer, which derives virtually
// from BaseObject; all layers of one handle share that single BaseObject part.
// Each layer keeps its own typed pointer to the same object.
//
// A layer's own constructors set only its typed pointer: the shared part is
// set by the named handle class. An Object used on its own is therefore a
// typed view that owns nothing until it is assigned to.
template <class C, class Base = void, class Unused = void> class Object;

template <class C> class Object<C, void, void> : public virtual BaseObject {
public:
    using ClassType = C;

    Object() : BaseObject(), typed(nullptr) {}
    Object(C* pointer) : BaseObject(), typed(pointer) {}
    Object(const Object& other) : BaseObject(), typed(other.typed) {}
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
    void SetTyped(C* pointer) { typed = pointer; }

    C* typed;
};

template <class C, class Base> class Object<C, Base, void> : public Base {
public:
    using ClassType = C;

    Object() : BaseObject(), Base(), typed(nullptr) {}
    Object(C* pointer) : BaseObject(), Base(pointer), typed(pointer) {}
    Object(const Object& other) : BaseObject(), Base(other), typed(other.typed) {}
    ~Object() override = default;

    Object& operator=(C* pointer) {
        BaseObject::operator=(static_cast<CObject*>(pointer));
        SetTyped(pointer);
        return *this;
    }
    Object& operator=(const Object& other) {
        BaseObject::operator=(static_cast<const BaseObject&>(other));
        SetTyped(other.typed);
        return *this;
    }

    operator C*() const { return typed; }

    C* ToObject() const { return AddReference(typed); }
    void FromObject(C* pointer) {
        AddReference(pointer);
        BaseObject::operator=(static_cast<CObject*>(nullptr));
        SetTyped(pointer);
    }

protected:
    void SetTyped(C* pointer) {
        typed = pointer;
        Base::SetTyped(pointer);
    }

    C* typed;
};

} // namespace Orvelle::Kiv
