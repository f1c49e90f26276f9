#pragma once

#include "CPoolBase.h"
#include "CPoolObject.h"
#include "CStack.h"

namespace Orvelle::Kiv {

// A pool of T (a CPoolObject). Concrete pools make new objects in New; Get
// hands out a resting object first and blocks while New has nothing to give.
// Lock order: the thread that releases the last reference holds the object's
// monitor and then takes the pool's; the pool never enters an object's
// monitor while holding its own.
template <typename T> class CPool : public CPoolBase {
public:
    CPool() : CPoolBase(0), freeList(new CStack<T>()) {}

    // The resting objects have no pool, so releasing the free list ends them.
    ~CPool() override { freeList->Release(); }

    // An object for the caller, who owns the returned reference.
    T* Get() {
        Enter();
        T* object = nullptr;
        for (;;) {
            object = freeList->Pop();
            if (object != nullptr) {
                Pool(object);
                Exit();
                Settle(object);
                return object;
            }
            object = New();
            if (object != nullptr) break;
            Wait();
        }
        ++created;
        Pool(object);
        Exit();
        return object;
    }

    // A resting object for the caller, or null at once when none rests; New
    // is not asked.
    T* TakeResting() {
        Enter();
        T* object = freeList->Pop();
        if (object != nullptr) Pool(object);
        Exit();
        if (object != nullptr) Settle(object);
        return object;
    }

    int Put(CPoolObject* object) override {
        Enter();
        const int pushed = freeList->Push(static_cast<T*>(object));
        NotifyAll();
        const int exited = Exit();
        // Not stored: Release finds no new reference and deletes the object.
        return pushed < 0 ? pushed : exited;
    }

    // The number of objects resting in the pool.
    int GetAvailable() {
        Enter();
        const int available = freeList->GetCount();
        Exit();
        return available;
    }

    // The number of objects New has made for this pool.
    int GetCreatedCount() {
        Enter();
        const int count = created;
        Exit();
        return count;
    }

    // A new object (count 1), or null when the pool may not grow now.
    virtual T* New() = 0;

    CPool(const CPool&) = delete;
    CPool& operator=(const CPool&) = delete;

private:
    // The thread that put the object back may still be finishing its Release
    // inside the object's monitor, with a reference of its own. Wait for it
    // (never holding the pool's monitor), so our user's last release finds
    // that reference gone and brings the object back here.
    static void Settle(T* object) {
        object->Enter();
        object->Exit();
    }

    CStack<T>* freeList;
    int created = 0;
};

} // namespace Orvelle::Kiv
