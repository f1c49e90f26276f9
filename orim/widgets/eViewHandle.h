#pragma once

#include <atomic>
#include <cstring>

// The interface a view hands out by name: a small reference-counted object
// of its own, so a holder that outlives the view (a meter updater, a glass
// that releases late) calls into nothing. The view keeps one reference and
// forgets itself in it when it goes; operations then do nothing.
template <class XI, class Owner> class eViewHandle : public XI {
public:
    explicit eViewHandle(Owner* owner) : fOwner(owner) {}

    int QueryInterface(const char* name, void** out) override {
        if (out) *out = nullptr;
        if (!name || std::strcmp(name, XI::kName) != 0) return -1;
        if (out) {
            AddRef();
            *out = static_cast<XI*>(this);
        }
        return 0;
    }
    int AddRef() override { return ++fRefs; }
    int Release() override {
        const int left = --fRefs;
        if (left == 0) delete this;
        return left;
    }
    // Main thread, from the owner's destructor.
    void Forget() { fOwner = nullptr; }

protected:
    Owner* owner() const { return fOwner; }

private:
    Owner* fOwner;
    std::atomic<int> fRefs{1};
};
