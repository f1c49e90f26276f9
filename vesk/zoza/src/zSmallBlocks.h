// Small fixed-size blocks for the objects a record tree is made of
// (records, their variables and list entries): a thread takes and gives back
// blocks from lists of its own, and only whole batches of blocks pass between
// threads through a shared depot, so a tree built on one thread and deleted
// on another costs neither thread a lock per block. Blocks are kept for reuse
// rather than given back to the system. A block may be freed on any thread.
// Sizes above kLargest go to the ordinary heap, and so does every size in a
// build with the address sanitizer, which then sees each object. The common
// case (a block at hand, a list with room) is inline in the callers; a thread
// whose lists are not armed (never, with the sanitizer) always takes the calls.
#pragma once

#include <cstddef>

namespace zSmallBlocks {

constexpr size_t kGranule = 16;
constexpr size_t kLargest = 256;

// Never null: throws std::bad_alloc as operator new does.
void* Allocate(size_t size);
// size is the one the block was allocated with; null does nothing.
void Free(void* block, size_t size) noexcept;

// The calling thread's lists, reached from the callers' own code for the
// common case (a block at hand, a list with room); the calls above do the rest.
namespace thread_lists {
constexpr size_t kClasses = kLargest / kGranule;
// Blocks that move between a thread and the depot at a time; a thread keeps
// at most two batches of a class before it gives one back.
constexpr unsigned kBatch = 128;
struct Block {
    Block* next;
};
// Plain data, so reaching them costs no initialisation check. The first block
// a thread takes or gives arms its flusher, which gives the lists to the depot
// when the thread ends; blocks that thread frees after that go to the depot.
struct Lists {
    Block* head[kClasses];
    unsigned count[kClasses];
    // While a list holds more than kBatch blocks: the block with exactly
    // kBatch blocks below it, set when the list grows past kBatch. A full
    // list splits there without a walk.
    Block* mark[kClasses];
    bool armed;
    bool gone;
    // Armed and not gone: blocks freed go to the lists (one test for the
    // common case of fast_free).
    bool open;
};
// Initial-exec: the lists are reached without a call into the dynamic linker
// (they are small enough for the static room kept for libraries loaded later);
// constinit: without a check for a thread's initialiser on every block.
extern constinit thread_local Lists t_lists __attribute__((tls_model("initial-exec")));

inline size_t class_of(size_t size) {
    return size == 0 ? 0 : (size - 1) / kGranule;
}

inline void* fast_allocate(size_t size) {
    Lists& lists = t_lists;
    const size_t c = class_of(size);
    // A list holds blocks only while its thread is armed and not gone: blocks
    // are given to it only then, and it is emptied as the thread goes.
    if (size > kLargest || !lists.head[c]) [[unlikely]]
        return Allocate(size);
    Block* b = lists.head[c];
    Block* next = b->next;
    lists.head[c] = next;
    --lists.count[c];
    // The next block of the class is asked for now, while this one is used.
    __builtin_prefetch(next);
    return b;
}

inline void fast_free(void* block, size_t size) noexcept {
    Lists& lists = t_lists;
    const size_t c = class_of(size);
    if (!block || size > kLargest || !lists.open || lists.count[c] + 1 >= 2 * kBatch) [[unlikely]] {
        Free(block, size);
        return;
    }
    auto* b = static_cast<Block*>(block);
    b->next = lists.head[c];
    lists.head[c] = b;
    if (++lists.count[c] == kBatch + 1) lists.mark[c] = b;
}
} // namespace thread_lists

// Blocks of the size's class held in this thread's own list, and in the
// shared depot (for tests).
size_t ThreadCachedBlocks(size_t size);
size_t DepotBlocks(size_t size);
// Bytes taken from the system so far, all classes.
size_t HeldBytes();

} // namespace zSmallBlocks

// Declares class-level allocation through the small blocks. With a virtual
// destructor, subclasses are freed with their own size.
#define ZSMALLBLOCKS_ALLOCATION                                                                              \
    static void* operator new(size_t size) {                                                                 \
        return zSmallBlocks::thread_lists::fast_allocate(size);                                              \
    }                                                                                                        \
    static void operator delete(void* block, size_t size) noexcept {                                         \
        zSmallBlocks::thread_lists::fast_free(block, size);                                                  \
    }
