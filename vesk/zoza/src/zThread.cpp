#include "zThread.h"

#include "zCritical.h"
#include "zSignal.h"
#include "zThread_pthread.h"
#include "zTime.h"

#include <atomic>
#include <climits>
#include <cstring>
#include <errno.h>
#include <pthread.h>
#include <time.h>

namespace {

std::atomic<int> g_nextThreadID{1};
std::atomic<bool> g_packageStarted{false};
thread_local int t_threadID = 0;
thread_local bool t_managed = false;

const unsigned kKindArray = 0x61726179; // 'aray'
const unsigned kKindClass = 0x636C6173; // 'clas'
const int kTypedRows = 32;

struct TypedRow {
    unsigned kind;
    int key;
};

struct TypedTable {
    zCritical* lock;
    TypedRow rows[kTypedRows];
    int count;
};

// One thread's data in one typed slot.
struct SlotRecord {
    unsigned kind;
    int* array;
    int length;
    zThreadTLS* object;
};

// Made on first use and never freed: a thread that is ending may read it at
// any moment, even while the package shuts down.
TypedTable& typed_table() {
    static TypedTable* const table = new TypedTable{zCritical::Factory(1), {}, 0};
    return *table;
}

void free_record(SlotRecord* r) {
    delete[] r->array;
    delete r->object;
    delete r;
}

// Threads not made by Factory never run TLS_ThreadEnd; the key's destructor
// frees what they left at their exit instead of leaking it.
void record_destructor(void* p) {
    free_record(static_cast<SlotRecord*>(p));
}

SlotRecord* record_for(int key) {
    if (key < 0) return nullptr;
    return static_cast<SlotRecord*>(pthread_getspecific(static_cast<pthread_key_t>(key)));
}

// The calling thread's record for `key`, made with `kind` when it has none.
SlotRecord* record_or_new(int key, unsigned kind) {
    SlotRecord* r = record_for(key);
    if (r) return r;
    r = new SlotRecord{kind, nullptr, 0, nullptr};
    if (pthread_setspecific(static_cast<pthread_key_t>(key), r) != 0) {
        delete r;
        return nullptr;
    }
    return r;
}

int reserve_typed(unsigned kind) {
    TypedTable* t = &typed_table();
    int key = -1;
    t->lock->Begin();
    if (t->count < kTypedRows - 1) {
        pthread_key_t k;
        if (pthread_key_create(&k, record_destructor) == 0) {
            key = static_cast<int>(k);
            t->rows[t->count].kind = kind;
            t->rows[t->count].key = key;
            ++t->count;
        }
    }
    t->lock->End();
    return key;
}

void sleep_micros(long long micros) {
    if (micros <= 0) return;
    struct timespec want;
    want.tv_sec = static_cast<time_t>(micros / 1000000LL);
    want.tv_nsec = static_cast<long>((micros % 1000000LL) * 1000LL);
    struct timespec left;
    while (nanosleep(&want, &left) != 0 && errno == EINTR)
        want = left;
}

} // namespace

zThread::~zThread() = default;

void zThread::init_package() {
    if (!g_packageStarted.exchange(true) && t_threadID == 0) t_threadID = next_thread_id();
}

int zThread::next_thread_id() {
    return g_nextThreadID.fetch_add(1);
}

void zThread::begin_managed_thread(int id) {
    t_threadID = id;
    t_managed = true;
}

zThread* zThread::Factory(char const* name, zThreadMain* main, char flags, char priority) {
    zSignal* startSignal = (flags & kWaitStart) ? zSignal::Factory() : nullptr;
    zThread_pthread* thread = new zThread_pthread(name, main, flags, priority, startSignal);
    bool selfDeleting = (flags & kSelfDelete) != 0;
    bool started = thread->Start();
    // From here a self-deleting thread may be gone: do not touch it.
    if (startSignal) {
        // Without a thread nobody would ever signal.
        if (started) startSignal->Wait();
        delete startSignal;
    }
    if (selfDeleting && !started) return nullptr;
    return thread;
}

int zThread::CurrentThreadID() {
    if (t_threadID == 0) {
        init_package();
        if (t_threadID == 0) t_threadID = next_thread_id();
    }
    return t_threadID;
}

bool zThread::IsCurrentThreadMain() {
    return CurrentThreadID() == 1;
}

void zThread::MicroSleep(unsigned int micros) {
    sleep_micros(micros);
}

void zThread::MicroSleepUntil(long long time) {
    long long wait = time - zTime::MicroNow();
    if (wait >= 1) sleep_micros(wait);
}

void zThread::Startup() {
    CurrentThreadID();
    typed_table();
}

void zThread::Shutdown() {
    TLS_ThreadEnd();
    // The table forgets its slots; a thread still ending finds none to free
    // and leaves its records to the keys' destructors.
    TypedTable& t = typed_table();
    t.lock->Begin();
    t.count = 0;
    t.lock->End();
}

int zThread::TLS_ReserveSlot() {
    pthread_key_t k;
    if (pthread_key_create(&k, nullptr) != 0) return -1;
    return static_cast<int>(k);
}

void* zThread::TLS_GetData(int key) {
    if (key < 0) return nullptr;
    return pthread_getspecific(static_cast<pthread_key_t>(key));
}

int zThread::TLS_SetData(int key, void* data) {
    if (key < 0) return -1;
    return pthread_setspecific(static_cast<pthread_key_t>(key), data) == 0 ? 0 : -1;
}

int zThread::TLS_ReserveInt32ArraySlot() {
    return reserve_typed(kKindArray);
}

int zThread::TLS_ReserveClassSlot() {
    return reserve_typed(kKindClass);
}

int zThread::TLS_GetInt32Array(int key, int** array, int* length, int minimumLength) {
    *array = nullptr;
    *length = 0;
    if (key < 0 || minimumLength > INT_MAX / 2) return -1;
    SlotRecord* r = record_or_new(key, kKindArray);
    if (!r || r->kind != kKindArray) return -1;
    if (r->length < minimumLength) {
        int grown = minimumLength * 2;
        int* bigger = new int[grown];
        if (r->length > 0) std::memcpy(bigger, r->array, sizeof(int) * r->length);
        std::memset(bigger + r->length, 0, sizeof(int) * (grown - r->length));
        delete[] r->array;
        r->array = bigger;
        r->length = grown;
    }
    *array = r->array;
    *length = r->length;
    return 0;
}

void zThread::TLS_FreeInt32Array(int key) {
    SlotRecord* r = record_for(key);
    if (!r || r->kind != kKindArray) return;
    pthread_setspecific(static_cast<pthread_key_t>(key), nullptr);
    free_record(r);
}

zThreadTLS* zThread::TLS_GetClass(int key) {
    SlotRecord* r = record_for(key);
    if (!r || r->kind != kKindClass) return nullptr;
    return r->object;
}

int zThread::TLS_SetClass(int key, zThreadTLS* object) {
    // The object is the thread's from here: on every refusal it is deleted,
    // so a caller never has to guess whether -1 left it to them.
    SlotRecord* r = key < 0 ? nullptr : record_or_new(key, kKindClass);
    if (r && r->kind == kKindClass && r->object == nullptr) {
        r->object = object;
        return 0;
    }
    delete object; // the first object stays
    return -1;
}

void zThread::TLS_ThreadEnd() {
    TypedTable* t = &typed_table();
    t->lock->Begin();
    for (int i = 0; i < t->count; ++i) {
        SlotRecord* r = record_for(t->rows[i].key);
        if (!r) continue;
        // Clear first: an object's destructor may look at its own slot again.
        pthread_setspecific(static_cast<pthread_key_t>(t->rows[i].key), nullptr);
        free_record(r);
    }
    t->lock->End();
}

void zThread::TLS_ThreadBegin() {
    t_managed = true;
}

bool zThread::TLS_IsManagedThread() {
    return t_managed;
}
