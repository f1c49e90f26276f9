// Small fixed-size blocks for the objects a record tree is made of
// (records, their variables and list entries): a thread takes and gives back
// blocks from lists of its own, and only whole batches of blocks pass between
// threads through a shared depot, so a tree built on one thread and deleted
// on another costs neither thread a lock per block. Blocks are kept for reuse
// rather than given back to the system. A block may be freed on any thread.
// Sizes above kLargest go to the ordinary heap, and so does every size in a
// build with the address sanitizer, which then sees each object.
#pragma once

#include <cstddef>

namespace zSmallBlocks {

constexpr size_t kGranule = 16;
constexpr size_t kLargest = 256;

// Never null: throws std::bad_alloc as operator new does.
void* Allocate(size_t size);
// size is the one the block was allocated with; null does nothing.
void Free(void* block, size_t size) noexcept;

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
        return zSmallBlocks::Allocate(size);                                                                 \
    }                                                                                                        \
    static void operator delete(void* block, size_t size) noexcept {                                         \
        zSmallBlocks::Free(block, size);                                                                     \
    }
