#include "corevideo/pxFormat.h"
#include "corevideo/pxMemoryPrivate.h"

#include <cerrno>
#include <cstdlib>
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

unsigned char* pxAllocateBlock(size_t size) {
    const size_t rounded = (size + pxRowAlignment - 1) / pxRowAlignment * pxRowAlignment;
    return static_cast<unsigned char*>(
        std::aligned_alloc(pxRowAlignment, rounded == 0 ? pxRowAlignment : rounded));
}

void pxFreeBlock(unsigned char* block) {
    std::free(block);
}
