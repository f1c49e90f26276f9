#pragma once

#include "CComponentFactory.h"
#include "CList.h"
#include "CListEnumerator.h"
#include "ObjectReferences.h"
#include "Result.h"

#include <cstdint>
#include <mutex>

namespace Orvelle::Kiv {

// The process-wide registry of one component kind (F is the kind's factory
// type). Factories stay in registration order and are never removed.
// Registration and lookup may run on several threads at once: the list is
// changed and walked here only under the kind's lock, and walks elsewhere go
// over a copy (CopyFactories).
template <typename F> class CComponentInventory : public CObject {
public:
    // The kind's registry with a reference for the caller, made on first use.
    static CComponentInventory* GetSingleton() {
        // The function-local static makes the first creation safe from any
        // thread; `inventory` keeps the initial reference for the process.
        static CComponentInventory* const made = inventory = new CComponentInventory();
        made->AddRef();
        return made;
    }

    // The factory list itself (not a copy) with a reference for the caller.
    // It is changed by every registration: to walk it while other threads may
    // register, walk CopyFactories instead.
    static CList<F>* GetFactories() {
        CComponentInventory* inventory = GetSingleton();
        CList<F>* list = AddReference(inventory->factories);
        inventory->Release();
        return list;
    }

    // A new list of the factories registered so far, in order; the caller owns it.
    static CList<F>* CopyFactories() {
        CList<F>* copy = new CList<F>();
        CList<F>* list = GetFactories();
        {
            std::lock_guard<std::mutex> hold(lock);
            copy->AddRange(list);
        }
        list->Release();
        return copy;
    }

    // Appends the factory; the list adds its own reference. Repeats are kept.
    // A null factory is refused so that every entry can make instances.
    static int AddFactory(F* factory) {
        if (factory == nullptr) return RESULT_ARGUMENT_NULL;
        CList<F>* list = GetFactories();
        int result;
        {
            std::lock_guard<std::mutex> hold(lock);
            result = list->Add(factory);
        }
        list->Release();
        return result;
    }

    template <typename C> static int AddComponent(const char* name) {
        F* factory = F::template CreateFactory<C>(name);
        const int result = AddFactory(factory);
        factory->Release();
        return result;
    }

    // The first factory registered under id, with a reference; null when none.
    static F* GetFactoryByID(uint32_t id) {
        CList<F>* list = GetFactories();
        CListEnumerator<F>* walker = list->GetEnumerator();
        F* found = nullptr;
        {
            std::lock_guard<std::mutex> hold(lock);
            while (found == nullptr && walker->MoveNext()) {
                F* factory = walker->GetCurrent();
                if (factory != nullptr && factory->GetType() == id)
                    found = factory;
                else
                    ReleaseReference(factory);
            }
        }
        walker->Release();
        list->Release();
        return found;
    }

    // A new component from the first factory with that id; null when none.
    static auto CreateInstance(uint32_t id) -> decltype(static_cast<F*>(nullptr)->CreateInstance()) {
        F* factory = GetFactoryByID(id);
        if (factory == nullptr) return nullptr;
        auto instance = factory->CreateInstance();
        factory->Release();
        return instance;
    }

private:
    CComponentInventory() : CObject(0), factories(new CList<F>()) {}
    ~CComponentInventory() override { factories->Release(); }

    CList<F>* factories;

    // The process-wide instance of this kind; null until first use, never destroyed.
    static inline CComponentInventory* inventory = nullptr;
    // Guards the factory list's links (not the factories).
    static inline std::mutex lock;
};

} // namespace Orvelle::Kiv
