#pragma once

#include "CObject.h"

#include <atomic>
#include <cstdint>

namespace Orvelle::Kiv {

// Where a sample's bytes are. The bytes are handed out only while the
// reference is locked: Lock counts the lock and enters the object's monitor,
// so two threads that lock the same reference are serialised while one
// thread may lock it again. Readers go through CLockedDataReference.
class CMediaSampleDataReference : public CObject {
public:
    explicit CMediaSampleDataReference(uint32_t typeId);
    ~CMediaSampleDataReference() override;

    // Counts the lock, then enters the monitor; returns what Enter returns.
    virtual int Lock();
    // Bytes in the payload.
    virtual int GetLength() const = 0;
    // RESULT_NOT_SUPPORTED unless a subclass lets the length change.
    virtual int SetLength(int length);
    // The first byte while locked; null otherwise or when there are no bytes.
    virtual unsigned char* GetData() const = 0;
    // Leaves the monitor, then drops the count.
    virtual void Unlock();

    // Whether some thread holds the reference locked.
    bool IsLocked() const { return lockCount.load(std::memory_order_acquire) != 0; }
    int GetLockCount() const { return lockCount.load(std::memory_order_acquire); }

private:
    std::atomic<int32_t> lockCount{0};
};

} // namespace Orvelle::Kiv
