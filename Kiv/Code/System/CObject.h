#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace Orvelle::Kiv {

class CLock;

// Root of the media library's shared objects: a four-character type id, a
// reference count shared atomically by every holder, an optional finaliser
// that may take the object back instead of deleting it, and a monitor made
// on first use.
class CObject {
public:
    using Finaliser = void (*)(CObject*);

    explicit CObject(uint32_t type = 0, Finaliser finaliser = nullptr);
    virtual ~CObject();

    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

    virtual bool IsType(uint32_t type);
    virtual int GetHashCode() const;
    virtual void Synchronize();
    virtual int Enter();
    virtual bool TryEnter();
    virtual bool Wait();
    virtual bool Wait(int milliseconds);
    virtual int Notify();
    virtual int NotifyAll();
    virtual int Exit();

    // Adds one reference (handles and collections call this when they store a pointer).
    void AddRef() const { count.fetch_add(1, std::memory_order_relaxed); }
    // Gives up one reference; the last one runs the finaliser or deletes the object.
    void Release() const;

    uint32_t GetType() const { return type; }
    int GetReferenceCount() const { return count.load(std::memory_order_acquire); }
    bool HasMonitor() const { return lock.load(std::memory_order_acquire) != nullptr; }

    // A bare object whose monitor exists at once, for use only as a lock.
    static CObject* CreateForLock();

    static bool Initialize();
    static bool initialized;

    static void* operator new(std::size_t size);
    static void operator delete(void* pointer);

    // Enters an object's monitor for one scope.
    class CAutoLock {
    public:
        explicit CAutoLock(CObject* object);
        ~CAutoLock();
        CAutoLock(const CAutoLock&) = delete;
        CAutoLock& operator=(const CAutoLock&) = delete;

    private:
        CObject* object;
    };

protected:
    CLock* GetLock();
    // For a class that decides after construction whether its objects are
    // taken back; set while no other thread can release the object.
    void SetFinaliser(Finaliser value) { finaliser = value; }

private:
    uint32_t type;
    mutable std::atomic<int32_t> count;
    std::atomic<CLock*> lock;
    Finaliser finaliser;
};

template <typename T> void SafeDelete(T*& pointer) {
    if (pointer != nullptr) {
        delete pointer;
        pointer = nullptr;
    }
}

template <typename T> void SafeDeleteAndDebugPoison(T*& pointer) {
    SafeDelete(pointer);
}

} // namespace Orvelle::Kiv
