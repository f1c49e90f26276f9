#include "zSmallBlocks.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

#include <pthread.h>

#if defined(__SANITIZE_ADDRESS__)
#define ZSMALLBLOCKS_OFF 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZSMALLBLOCKS_OFF 1
#endif
#endif

namespace zSmallBlocks {

// Defined outside the unnamed namespace: the inline fast paths in the header reach it.
constinit thread_local thread_lists::Lists thread_lists::t_lists
    __attribute__((tls_model("initial-exec"))) = {};

namespace {

using thread_lists::Block;
using thread_lists::class_of;
using thread_lists::kBatch;
using thread_lists::kClasses;
using ThreadLists = thread_lists::Lists;
// Memory is taken from the system in slabs of this many bytes at least.
constexpr size_t kSlabBytes = 64 * 1024;

// A batch: a list of kBatch blocks, linked through their first word; the
// batch's head block also carries the link to the next batch.
struct Batch {
    Block* next;
    Batch* nextBatch;
};

size_t class_bytes(size_t c) {
    return (c + 1) * kGranule;
}

// Whole batches of every class, shared by all threads. Never destroyed: blocks
// are freed until the very end of the process.
class Depot {
public:
    // A batch of kBatch blocks (taken from the depot, or a new slab).
    Block* Take(size_t c) {
        {
            std::lock_guard<std::mutex> hold(fLock);
            if (Batch* batch = fBatches[c]) {
                fBatches[c] = batch->nextBatch;
                --fCount[c];
                return reinterpret_cast<Block*>(batch);
            }
            if (Block* loose = fLoose[c]; loose && fLooseCount[c] >= kBatch) {
                Block* first = loose;
                Block* last = loose;
                for (uint32_t i = 1; i < kBatch; ++i)
                    last = last->next;
                fLoose[c] = last->next;
                fLooseCount[c] -= kBatch;
                last->next = nullptr;
                return first;
            }
        }
        return carve(c);
    }
    // A list of exactly kBatch blocks.
    void Give(size_t c, Block* blocks) {
        auto* batch = reinterpret_cast<Batch*>(blocks);
        std::lock_guard<std::mutex> hold(fLock);
        batch->nextBatch = fBatches[c];
        fBatches[c] = batch;
        ++fCount[c];
    }
    // Any number of blocks: a thread that is going away, or one whose lists are gone.
    void GiveLoose(size_t c, Block* first, Block* last, uint32_t count) {
        if (!first) return;
        std::lock_guard<std::mutex> hold(fLock);
        last->next = fLoose[c];
        fLoose[c] = first;
        fLooseCount[c] += count;
    }
    void Lock() { fLock.lock(); }
    void Unlock() { fLock.unlock(); }
    size_t Held() {
        std::lock_guard<std::mutex> hold(fLock);
        return fHeld;
    }
    size_t Blocks(size_t c) {
        std::lock_guard<std::mutex> hold(fLock);
        return size_t(fCount[c]) * kBatch + fLooseCount[c];
    }

private:
    Block* carve(size_t c) {
        const size_t bytes = class_bytes(c);
        const size_t slab = bytes * kBatch > kSlabBytes ? bytes * kBatch : kSlabBytes;
        const size_t blocks = slab / bytes;
        auto* memory = static_cast<unsigned char*>(std::malloc(slab));
        if (!memory) throw std::bad_alloc();
        {
            std::lock_guard<std::mutex> hold(fLock);
            fHeld += slab;
        }
        // The first kBatch blocks go out; the rest of the slab waits in the depot.
        Block* first = nullptr;
        for (size_t i = kBatch; i-- > 0;) {
            auto* b = reinterpret_cast<Block*>(memory + i * bytes);
            b->next = first;
            first = b;
        }
        if (blocks > kBatch) {
            Block* rest = nullptr;
            Block* restLast = nullptr;
            for (size_t i = blocks; i-- > kBatch;) {
                auto* b = reinterpret_cast<Block*>(memory + i * bytes);
                b->next = rest;
                if (!restLast) restLast = b;
                rest = b;
            }
            GiveLoose(c, rest, restLast, uint32_t(blocks - kBatch));
        }
        return first;
    }

    std::mutex fLock;
    Batch* fBatches[kClasses] = {};
    uint32_t fCount[kClasses] = {};
    Block* fLoose[kClasses] = {};
    uint32_t fLooseCount[kClasses] = {};
    size_t fHeld = 0;
};

Depot& depot() {
    static Depot* d = [] {
        auto* made = new Depot;
        // A child of fork() finds the depot unlocked and whole, whichever
        // thread held it: the fork waits for the depot as it does for malloc.
        pthread_atfork([] { depot().Lock(); }, [] { depot().Unlock(); }, [] { depot().Unlock(); });
        return made;
    }();
    return *d;
}

using thread_lists::t_lists;

struct Flusher {
    bool used = false;
    ~Flusher() {
        ThreadLists& lists = t_lists;
        for (size_t c = 0; c < kClasses; ++c) {
            Block* last = lists.head[c];
            if (!last) continue;
            while (last->next)
                last = last->next;
            depot().GiveLoose(c, lists.head[c], last, lists.count[c]);
            lists.head[c] = nullptr;
            lists.count[c] = 0;
        }
        lists.gone = true;
        lists.open = false;
    }
};

thread_local Flusher t_flusher;

void arm(ThreadLists& lists) {
    lists.armed = true;
    lists.open = !lists.gone;
    t_flusher.used = true;
}

} // namespace

#ifdef ZSMALLBLOCKS_OFF

void* Allocate(size_t size) {
    return ::operator new(size);
}

void Free(void* block, size_t) noexcept {
    ::operator delete(block);
}

#else

void* Allocate(size_t size) {
    if (size > kLargest) return ::operator new(size);
    const size_t c = class_of(size);
    ThreadLists& lists = t_lists;
    if (!lists.armed) arm(lists);
    // The thread is ending and its own lists are no more: a block of the whole
    // class size from the heap, which may join the lists of whoever frees it.
    if (lists.gone) return ::operator new(class_bytes(c));
    Block* b = lists.head[c];
    if (!b) {
        b = depot().Take(c);
        lists.count[c] = kBatch;
    }
    Block* next = b->next;
    lists.head[c] = next;
    --lists.count[c];
    // The next block of the class is asked for now, while this one is used.
    __builtin_prefetch(next);
    return b;
}

void Free(void* block, size_t size) noexcept {
    if (!block) return;
    if (size > kLargest) {
        ::operator delete(block);
        return;
    }
    const size_t c = class_of(size);
    auto* b = static_cast<Block*>(block);
    ThreadLists& lists = t_lists;
    if (!lists.armed) arm(lists);
    if (lists.gone) {
        depot().GiveLoose(c, b, b, 1);
        return;
    }
    b->next = lists.head[c];
    lists.head[c] = b;
    const uint32_t count = ++lists.count[c];
    // Blocks are only taken from the head, so the mark keeps its kBatch
    // blocks below it for as long as the list stays longer than kBatch.
    if (count == kBatch + 1) lists.mark[c] = b;
    if (count >= 2 * kBatch) {
        // One batch goes back to the depot; the thread keeps the other.
        Block* last = lists.mark[c];
        lists.head[c] = last->next;
        last->next = nullptr;
        lists.count[c] -= kBatch;
        depot().Give(c, b);
    }
}

#endif

size_t ThreadCachedBlocks(size_t size) {
    return size > kLargest ? 0 : t_lists.count[class_of(size)];
}

size_t HeldBytes() {
    return depot().Held();
}

size_t DepotBlocks(size_t size) {
    return size > kLargest ? 0 : depot().Blocks(class_of(size));
}

} // namespace zSmallBlocks
