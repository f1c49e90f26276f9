#include "corevideo/pxFormat.h"
#include "corevideo/pxMemoryPrivate.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <iterator>
#include <mutex>
#include <utility>
#include <vector>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int Map(int fd, size_t size, pxMapping* out) {
    void* address = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (address == MAP_FAILED) return pxErrAllocationFailed;
    out->address = static_cast<unsigned char*>(address);
    out->size = size;
    out->fd = fd;
    return pxOK;
}

} // namespace

int pxMapNew(size_t size, pxMapping* out) {
    if (out == nullptr || size == 0) return pxErrInvalidArgument;
    const int fd = memfd_create("halvane-pixels", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return pxErrAllocationFailed;
    if (ftruncate(fd, static_cast<off_t>(size)) != 0 ||
        fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_SEAL) != 0) {
        close(fd);
        return pxErrAllocationFailed;
    }
    const int result = Map(fd, size, out);
    if (result != pxOK) close(fd);
    return result;
}

int pxMapExisting(int fd, size_t size, pxMapping* out) {
    if (out == nullptr || fd < 0 || size == 0) return pxErrInvalidArgument;
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0 ||
        static_cast<unsigned long long>(status.st_size) < size)
        return pxErrInvalidArgument;
    // Without this seal the sender could truncate the file under our reads.
    const int seals = fcntl(fd, F_GET_SEALS);
    if (seals < 0 || (seals & F_SEAL_SHRINK) == 0) return pxErrInvalidArgument;
    const int own = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) return pxErrAllocationFailed;
    const int result = Map(own, size, out);
    if (result != pxOK) close(own);
    return result;
}

void pxUnmap(pxMapping* mapping) {
    if (mapping == nullptr) return;
    if (mapping->address != nullptr) munmap(mapping->address, mapping->size);
    if (mapping->fd >= 0) close(mapping->fd);
    *mapping = pxMapping{};
}

// Every block has a header of one row alignment before it: the length of its
// own mapping, or 0 when it came from the heap. Picture-sized blocks are
// mappings of their own: from the heap, freeing one raises the allocator's
// mapping threshold, later pictures come from the heap, and a program that
// reads frames for hours grows by fragments of them.
constexpr size_t kBlockHeader = pxRowAlignment;
constexpr size_t kMappedBlock = 256 * 1024;

namespace {

// Mappings given back, kept for the next block of the same length: a new mapping
// faults in each of its pages at the first write, which makes copying a frame into
// it several times as slow as into memory used before. Frames come and go at the
// same few sizes, so a few dozen blocks cover every source; past the limits the
// oldest go back to the system.
constexpr size_t kKeptBlocks = 48;
constexpr size_t kKeptBytes = size_t(768) << 20;

struct KeptMappings {
    std::mutex lock;
    std::deque<std::pair<size_t, void*>> blocks; // length, start; oldest first
    size_t bytes = 0;
};

// Never destroyed: blocks may still be given back while the program exits.
KeptMappings& Kept() {
    static KeptMappings* kept = new KeptMappings;
    return *kept;
}

void* TakeKept(size_t length) {
    KeptMappings& kept = Kept();
    std::lock_guard<std::mutex> hold(kept.lock);
    for (auto i = kept.blocks.rbegin(); i != kept.blocks.rend(); ++i)
        if (i->first == length) {
            void* start = i->second;
            kept.blocks.erase(std::next(i).base());
            kept.bytes -= length;
            return start;
        }
    return nullptr;
}

// The blocks that no longer fit go back to the system, outside the lock.
void Keep(void* start, size_t length) {
    std::vector<std::pair<size_t, void*>> unmapped;
    {
        KeptMappings& kept = Kept();
        std::lock_guard<std::mutex> hold(kept.lock);
        if (length > kKeptBytes) {
            unmapped.emplace_back(length, start);
        } else {
            kept.blocks.emplace_back(length, start);
            kept.bytes += length;
        }
        while (kept.blocks.size() > kKeptBlocks || kept.bytes > kKeptBytes) {
            unmapped.push_back(kept.blocks.front());
            kept.bytes -= kept.blocks.front().first;
            kept.blocks.pop_front();
        }
    }
    for (const auto& [size, block] : unmapped)
        munmap(block, size);
}

} // namespace

size_t pxKeptBlockBytes() {
    KeptMappings& kept = Kept();
    std::lock_guard<std::mutex> hold(kept.lock);
    return kept.bytes;
}

unsigned char* pxAllocateBlock(size_t size) {
    if (size > SIZE_MAX - 2 * kBlockHeader - 4096) return nullptr;
    const size_t rounded = (size + pxRowAlignment - 1) / pxRowAlignment * pxRowAlignment;
    size_t length = 0;
    void* start = nullptr;
    if (rounded >= kMappedBlock) {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        length = (rounded + kBlockHeader + page - 1) / page * page;
        start = TakeKept(length);
        if (start == nullptr) {
            start = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (start == MAP_FAILED) return nullptr;
        }
    } else {
        start = std::aligned_alloc(pxRowAlignment, rounded + kBlockHeader);
        if (start == nullptr) return nullptr;
    }
    *static_cast<size_t*>(start) = length;
    return static_cast<unsigned char*>(start) + kBlockHeader;
}

void pxFreeBlock(unsigned char* block) {
    if (block == nullptr) return;
    unsigned char* start = block - kBlockHeader;
    const size_t length = *reinterpret_cast<size_t*>(start);
    if (length != 0)
        Keep(start, length);
    else
        std::free(start);
}
