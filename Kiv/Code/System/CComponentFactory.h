#pragma once

#include "CObject.h"
#include "CString.h"

#include <cstdint>

namespace Orvelle::Kiv {

// Makes components of one kind (base class T). The factory's type id is the
// four-character id of the component it makes.
template <typename T> class CComponentFactory : public CObject {
public:
    CComponentFactory(uint32_t id, const char* name)
        : CObject(id), name(new CString(name != nullptr ? name : "")) {}
    ~CComponentFactory() override { name->Release(); }

    // A new component carrying one reference for the caller, or null.
    virtual T* CreateInstance() = 0;

    uint32_t GetID() const { return GetType(); }
    // Borrowed; the factory keeps it.
    CString* GetName() const { return name; }

    // The factory of one concrete class C; C names its id in C::ComponentID.
    template <typename C> class CInstanceFactory;

    template <typename C> static CComponentFactory* CreateFactory(const char* name);

private:
    CString* name;
};

template <typename T>
template <typename C>
class CComponentFactory<T>::CInstanceFactory : public CComponentFactory<T> {
public:
    explicit CInstanceFactory(const char* name) : CComponentFactory<T>(C::ComponentID, name) {}
    T* CreateInstance() override { return new C(); }
};

template <typename T>
template <typename C>
CComponentFactory<T>* CComponentFactory<T>::CreateFactory(const char* name) {
    return new CInstanceFactory<C>(name);
}

} // namespace Orvelle::Kiv
