#include "CObject.h"

#include "CLock.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <new>

namespace Orvelle::Kiv {

bool CObject::initialized = CObject::Initialize();

bool CObject::Initialize() {
    const unsigned seed = static_cast<unsigned>(time(nullptr)) + static_cast<unsigned>(syscall(SYS_gettid));
    srand(seed);
    return true;
}

void* CObject::operator new(std::size_t size) {
    void* memory = malloc(size);
    if (memory == nullptr) throw std::bad_alloc();
    return memory;
}

void CObject::operator delete(void* pointer) {
    free(pointer);
}

CObject::CObject(uint32_t type, Finaliser finaliser)
    : type(type), count(1), lock(nullptr), finaliser(finaliser) {}

CObject::~CObject() {
    delete lock.exchange(nullptr, std::memory_order_acq_rel);
}

void CObject::Release() const {
    if (count.fetch_sub(1, std::memory_order_acq_rel) - 1 > 0) return;
    CObject* self = const_cast<CObject*>(this);
    if (finaliser != nullptr) {
        // Alive again while the finaliser runs; it may store the object elsewhere.
        count.fetch_add(1, std::memory_order_relaxed);
        self->Enter();
        finaliser(self);
        const int32_t remaining = count.fetch_sub(1, std::memory_order_acq_rel) - 1;
        self->Exit();
        if (remaining > 0) return;
    }
    delete self;
}

CObject* CObject::CreateForLock() {
    CObject* object = new CObject(0, nullptr);
    object->lock.store(new CLock(), std::memory_order_release);
    return object;
}

bool CObject::IsType(uint32_t type) {
    return this->type == type;
}

int CObject::GetHashCode() const {
    const uint64_t address = reinterpret_cast<uintptr_t>(this);
    return static_cast<int>(static_cast<uint32_t>(address) + static_cast<uint32_t>(address >> 32));
}

void CObject::Synchronize() {
    if (lock.load(std::memory_order_acquire) != nullptr) return;
    // Two threads may make one at once: the first to install its monitor
    // wins and the other's goes, so no lock is shared by every creation.
    auto* made = new CLock();
    CLock* expected = nullptr;
    if (!lock.compare_exchange_strong(expected, made, std::memory_order_acq_rel, std::memory_order_acquire))
        delete made;
}

CLock* CObject::GetLock() {
    CLock* monitor = lock.load(std::memory_order_acquire);
    if (monitor == nullptr) {
        Synchronize();
        monitor = lock.load(std::memory_order_acquire);
    }
    return monitor;
}

int CObject::Enter() {
    return GetLock()->Enter();
}
bool CObject::TryEnter() {
    return GetLock()->TryEnter();
}
bool CObject::Wait() {
    return GetLock()->Wait();
}
bool CObject::Wait(int milliseconds) {
    return GetLock()->Wait(milliseconds);
}
int CObject::Notify() {
    return GetLock()->Notify();
}
int CObject::NotifyAll() {
    return GetLock()->NotifyAll();
}
int CObject::Exit() {
    return GetLock()->Exit();
}

CObject::CAutoLock::CAutoLock(CObject* object) : object(object) {
    if (object != nullptr) object->Enter();
}

CObject::CAutoLock::~CAutoLock() {
    if (object != nullptr) object->Exit();
    object = nullptr;
}

} // namespace Orvelle::Kiv
