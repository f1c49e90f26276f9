#pragma once

#include "CPoolObject.h"

#include <atomic>

namespace Orvelle::Kiv {

// A frame buffer the platform can use directly. A pooled surface goes back
// to its pool when its last reference is released. Its pixel address,
// length and stride are valid only between Lock and Unlock.
class CGraphicsSurface : public CPoolObject {
public:
    explicit CGraphicsSurface(uint32_t typeId);

    virtual int Lock() = 0;
    virtual void Unlock() = 0;
    // Null unless locked.
    virtual unsigned char* GetData() const { return data.load(std::memory_order_acquire); }
    virtual int GetLength() const { return length.load(std::memory_order_acquire); }
    virtual int GetStride() const { return stride.load(std::memory_order_acquire); }

    // Marks a surface that must not rest in a pool again (it no longer
    // suits what the pool serves): its last release destroys it.
    void Discard() { discarded.store(true, std::memory_order_release); }
    bool IsDiscarded() const { return discarded.load(std::memory_order_acquire); }

protected:
    void SetLocked(unsigned char* address, int bytes, int rowBytes);
    void SetUnlocked();

private:
    std::atomic<unsigned char*> data{nullptr};
    std::atomic<int> length{0};
    std::atomic<int> stride{0};
    std::atomic<bool> discarded{false};
};

} // namespace Orvelle::Kiv
