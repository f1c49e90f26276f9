#include "BaseObject.h"

#include "ObjectReferences.h"

namespace Orvelle::Kiv {

BaseObject::BaseObject(const BaseObject& other) : object(AddReference(other.object)) {}

BaseObject::~BaseObject() {
    ReleaseReference(object);
}

BaseObject& BaseObject::operator=(CObject* other) {
    if (other == object) return *this;
    CObject* previous = object;
    object = other;
    ReleaseReference(previous);
    return *this;
}

BaseObject& BaseObject::operator=(const BaseObject& other) {
    if (other.object == object) return *this;
    // The new reference is taken before the old one goes, which may own it.
    CObject* previous = object;
    object = AddReference(other.object);
    ReleaseReference(previous);
    return *this;
}

BaseObject& BaseObject::operator++(int) {
    AddReference(object);
    return *this;
}

CObject* BaseObject::ToObject() const {
    return AddReference(object);
}

void BaseObject::FromObject(CObject* other) {
    if (other == object) return;
    CObject* previous = object;
    object = AddReference(other);
    ReleaseReference(previous);
}

} // namespace Orvelle::Kiv
