#include "CFileDescriptorStream.h"
#include "CWriteBehindSteps.h"

#include "CString.h"
#include "CThread.h"
#include "Console.h"
#include "Result.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace Orvelle::Kiv {

namespace {

constexpr int kWaitStep = 100;
// Unaligned reads in direct mode go through a bounce block of this size.
constexpr int kBounceSize = 1 << 20;
constexpr int64_t kAlignMask = CFileDescriptorStream::kDirectAlignment - 1;

bool IsAligned(int64_t value) {
    return (value & kAlignMask) == 0;
}
bool IsAligned(const void* pointer) {
    return IsAligned(static_cast<int64_t>(reinterpret_cast<uintptr_t>(pointer)));
}

int FlagsForMode(CFileStream::FileMode mode) {
    // Truncation waits until the shared lock is held (see Open).
    switch (mode) {
    case CFileStream::OpenRead:
        return O_RDONLY;
    case CFileStream::CreateWrite:
        return O_WRONLY | O_CREAT;
    case CFileStream::CreateReadWrite:
        return O_RDWR | O_CREAT;
    case CFileStream::AppendWrite:
        return O_WRONLY | O_CREAT | O_APPEND;
    case CFileStream::AppendReadWrite:
        return O_RDWR | O_CREAT | O_APPEND;
    }
    return -1;
}

int OpenError(int error) {
    switch (error) {
    case ENOENT:
        Console::SystemLog(1, "CFileDescriptorStream::Open: RESULT_PATH_DOES_NOT_EXIST\n");
        return RESULT_PATH_DOES_NOT_EXIST;
    case EACCES:
        Console::SystemLog(1, "CFileDescriptorStream::Open: RESULT_ACCESS_DENIED\n");
        return RESULT_ACCESS_DENIED;
    case EEXIST:
        Console::SystemLog(1, "CFileDescriptorStream::Open: RESULT_FILE_EXISTS\n");
        return RESULT_FILE_EXISTS;
    case EISDIR:
        Console::SystemLog(1, "CFileDescriptorStream::Open: RESULT_PATH_IS_DIRECTORY\n");
        return RESULT_PATH_IS_DIRECTORY;
    case ENOSPC:
        Console::SystemLog(1, "CFileDescriptorStream::Open: RESULT_DISK_FULL\n");
        return RESULT_DISK_FULL;
    case ENAMETOOLONG:
        Console::SystemLog(1, "CFileDescriptorStream::Open: RESULT_PATH_NAME_TOO_LONG\n");
        return RESULT_PATH_NAME_TOO_LONG;
    default:
        Console::SystemLog(1, "CFileDescriptorStream::Open: Unknown error: %d\n", error);
        return RESULT_ERROR;
    }
}

int ReadError(int error) {
    if (error == EISDIR) {
        Console::SystemLog(1, "CFileDescriptorStream::Read: RESULT_PATH_IS_DIRECTORY\n");
        return RESULT_PATH_IS_DIRECTORY;
    }
    if (error == ENOMEM) {
        Console::SystemLog(1, "CFileDescriptorStream::Read: RESULT_OUT_OF_MEMORY\n");
        return RESULT_OUT_OF_MEMORY;
    }
    return RESULT_IO_ERROR;
}

} // namespace

CFileDescriptorStream::CFileDescriptorStream(FileMode mode) : CFileStream(mode) {}

CFileDescriptorStream::~CFileDescriptorStream() {
    Close();
    free(bounce);
}

int CFileDescriptorStream::Open(const CString* path, FileMode mode, CStream*& stream) {
    CFileDescriptorStream* opened = new CFileDescriptorStream(mode);
    const int result = opened->Open(path);
    if (result < 0) {
        opened->Release();
        return result;
    }
    stream = opened;
    return result;
}

int CFileDescriptorStream::Open(const char* path, FileMode mode, CStream*& stream) {
    if (path == nullptr) return RESULT_ARGUMENT_NULL;
    CString* text = new CString(path);
    const int result = Open(text, mode, stream);
    text->Release();
    return result;
}

int CFileDescriptorStream::Open(const char* path) {
    if (path == nullptr) return RESULT_ARGUMENT_NULL;
    CString* text = new CString(path);
    const int result = Open(text);
    text->Release();
    return result;
}

int CFileDescriptorStream::Open(const CString* newPath) {
    if (newPath == nullptr) return RESULT_ARGUMENT_NULL;
    SetPath(newPath);
    if (!IsValidMode(mode)) return RESULT_NOT_SUPPORTED;
    // A stream opened again lets go of its previous file first.
    Close();

    int file;
    do {
        file = open(newPath->GetChars(), FlagsForMode(mode) | O_NONBLOCK | O_CLOEXEC, 0666);
    } while (file < 0 && errno == EINTR);
    if (file < 0) return OpenError(errno);

    // The shared lock is taken before anything is truncated, so a file that
    // another process holds exclusively is left as it is. It is not waited for.
    // Only regular files are truncated; devices ignore it, as they would the open flag.
    int locked;
    do {
        locked = flock(file, LOCK_SH | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    struct stat status;
    const bool truncate = (mode == CreateWrite || mode == CreateReadWrite) && fstat(file, &status) == 0 &&
                          S_ISREG(status.st_mode);
    if (locked != 0 || (truncate && ftruncate(file, 0) != 0)) {
        const int error = errno;
        close(file);
        return OpenError(error);
    }

    const off_t end = lseek(file, 0, SEEK_END);
    lseek(file, 0, SEEK_SET);
    descriptor = file;
    length = end > 0 ? end : 0;
    direct = false;
    dropPages = false;
    unsynced = mode != OpenRead;
    return RESULT_OK;
}

int CFileDescriptorStream::SetDirect(bool on) {
    const int flags = fcntl(descriptor, F_GETFL);
    if (flags < 0) return RESULT_IO_ERROR;
    const int wanted = on ? flags | O_DIRECT : flags & ~O_DIRECT;
    if (wanted != flags && fcntl(descriptor, F_SETFL, wanted) != 0)
        return errno == EINVAL ? RESULT_NOT_SUPPORTED : RESULT_IO_ERROR;
    return RESULT_OK;
}

int CFileDescriptorStream::Cache(bool on) {
    if (descriptor < 0) return RESULT_IO_ERROR;
    if (on) {
        const int result = SetDirect(false);
        if (result < 0) return result;
        direct = false;
        dropPages = false;
        return RESULT_OK;
    }
    const int result = SetDirect(true);
    if (result == RESULT_NOT_SUPPORTED) {
        // This file system has no direct I/O (tmpfs, some network file
        // systems): keep to the cache but drop what each read brought in.
        direct = false;
        dropPages = true;
        return RESULT_OK;
    }
    if (result < 0) return result;
    direct = true;
    dropPages = false;
    return RESULT_OK;
}

void CWriteBehindSteps::Advance(CStream* stream, int64_t end) {
    if (end - done >= step) Complete(stream, end);
}

void CWriteBehindSteps::Complete(CStream* stream, int64_t end) {
    if (!on || stream == nullptr || end <= done) return;
    int64_t range[2] = {done, end - done};
    // Only advice: a failing device shows in the writes and syncs themselves.
    const int result =
        stream->Control(CFileDescriptorStream::ControlWriteBehind, static_cast<int>(sizeof range),
                        reinterpret_cast<unsigned char*>(range));
    if (result == RESULT_NOT_SUPPORTED) on = false;
    done = end;
}

int CFileDescriptorStream::Control(uint32_t code, int size, unsigned char* data) {
    if (code == ControlWriteBehind) {
        if (size != 2 * static_cast<int>(sizeof(int64_t))) return RESULT_ERROR;
        if (data == nullptr) return RESULT_ARGUMENT_NULL;
        if (descriptor < 0 || mode == OpenRead) return RESULT_IO_ERROR;
        int64_t range[2];
        memcpy(range, data, sizeof range);
        if (range[0] < 0 || range[1] < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
        if (sync_file_range(descriptor, range[0], range[1], SYNC_FILE_RANGE_WRITE) == 0) return RESULT_OK;
        return errno == ENOSYS || errno == EINVAL || errno == ESPIPE ? RESULT_NOT_SUPPORTED : RESULT_IO_ERROR;
    }
    if (code != ControlCache && code != ControlReadAhead) return CFileStream::Control(code, size, data);
    if (size != 1) return RESULT_ERROR;
    if (data == nullptr) return RESULT_ARGUMENT_NULL;
    if (code == ControlCache) return Cache(*data != 0);
    if (descriptor < 0) return RESULT_IO_ERROR;
    // Random access advice is what turns the kernel's read-ahead off.
    const int advice = *data != 0 ? POSIX_FADV_NORMAL : POSIX_FADV_RANDOM;
    return posix_fadvise(descriptor, 0, 0, advice) == 0 ? RESULT_OK : RESULT_IO_ERROR;
}

int64_t CFileDescriptorStream::GetLength() {
    return length;
}

int64_t CFileDescriptorStream::GetAvailableLength() {
    if (descriptor < 0) return -1;
    const off_t position = lseek(descriptor, 0, SEEK_CUR);
    const off_t end = lseek(descriptor, 0, SEEK_END);
    if (position >= 0) lseek(descriptor, position, SEEK_SET);
    return end;
}

int64_t CFileDescriptorStream::GetPosition() {
    if (descriptor < 0) return -1;
    return lseek(descriptor, 0, SEEK_CUR);
}

int CFileDescriptorStream::ReadDirect(unsigned char* data, int count) {
    const off_t position = lseek(descriptor, 0, SEEK_CUR);
    if (position < 0) return RESULT_IO_ERROR;
    if (IsAligned(data) && IsAligned(position) && count >= kDirectAlignment) {
        const int whole = count & ~static_cast<int>(kAlignMask);
        ssize_t got;
        do {
            got = read(descriptor, data, static_cast<size_t>(whole));
        } while (got < 0 && errno == EINTR);
        return got < 0 ? -errno : static_cast<int>(got);
    }
    if (bounce == nullptr) {
        bounce = static_cast<unsigned char*>(aligned_alloc(kDirectAlignment, kBounceSize));
        if (bounce == nullptr) return -ENOMEM;
    }
    // Read the aligned blocks around the wanted bytes and copy those out.
    const off_t blockStart = position & ~static_cast<off_t>(kAlignMask);
    const int skip = static_cast<int>(position - blockStart);
    const int wanted = std::min(count, kBounceSize - skip);
    const size_t span = (static_cast<size_t>(skip + wanted) + kAlignMask) & ~static_cast<size_t>(kAlignMask);
    ssize_t got;
    do {
        got = pread(descriptor, bounce, span, blockStart);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return -errno;
    const int copied = got > skip ? std::min(wanted, static_cast<int>(got) - skip) : 0;
    if (copied > 0) {
        memcpy(data, bounce + skip, static_cast<size_t>(copied));
        lseek(descriptor, position + copied, SEEK_SET);
    }
    return copied;
}

int CFileDescriptorStream::ReadSome(unsigned char* data, int count) {
    if (direct) {
        const int got = ReadDirect(data, count);
        if (got != -EINVAL) return got >= 0 ? got : ReadError(-got);
        // The device wants a coarser alignment than ours: back to the cache.
        SetDirect(false);
        direct = false;
    }
    const off_t before = dropPages ? lseek(descriptor, 0, SEEK_CUR) : 0;
    ssize_t got;
    do {
        got = read(descriptor, data, static_cast<size_t>(count));
    } while (got < 0 && errno == EINTR);
    if (got < 0) return ReadError(errno);
    if (dropPages && got > 0 && before >= 0) posix_fadvise(descriptor, before, got, POSIX_FADV_DONTNEED);
    return static_cast<int>(got);
}

int CFileDescriptorStream::Read(unsigned char* data, int count) {
    if (descriptor < 0) return RESULT_IO_ERROR;
    if (count < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    if (count == 0) return 0;
    if (data == nullptr) return RESULT_ARGUMENT_NULL;

    int total = 0;
    int budget = readTimeout;
    for (;;) {
        while (total < count) {
            const int got = ReadSome(data + total, count - total);
            if (got < 0) return got;
            if (got == 0) break;
            total += got;
        }
        if (total >= count || budget <= 0) return total;

        // At the end with time left: wait for the writer to add more.
        const off_t noted = lseek(descriptor, 0, SEEK_CUR);
        if (noted < 0) return total;
        Console::SystemLog(3, "CFileDescriptorStream::Read: waiting for %d ms at position %lld ...\n", budget,
                           static_cast<long long>(noted));
        while (budget > 0) {
            CThread::Sleep(kWaitStep);
            budget -= kWaitStep;
            const off_t end = lseek(descriptor, 0, SEEK_END);
            if (end > noted) {
                Console::SystemLog(3, "CFileDescriptorStream::Read: file length increased to %lld\n",
                                   static_cast<long long>(end));
                length = std::max<int64_t>(length, end);
                budget = readTimeout;
                break;
            }
        }
        lseek(descriptor, noted, SEEK_SET);
        if (budget <= 0) return total;
    }
}

int CFileDescriptorStream::Seek(int64_t offset, SeekOrigin origin, int64_t* newPosition) {
    if (descriptor < 0) return RESULT_IO_ERROR;
    // Only the three origins; the system's other values (data, hole) are not ours to offer.
    if (origin != Begin && origin != Current && origin != End) return RESULT_IO_ERROR;
    const off_t position = lseek(descriptor, offset, origin);
    if (position < 0) return RESULT_IO_ERROR;
    if (newPosition != nullptr) *newPosition = position;
    return RESULT_OK;
}

int CFileDescriptorStream::Write(const unsigned char* data, int count) {
    if (descriptor < 0) return RESULT_IO_ERROR;
    if (count < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    if (count == 0) return 0;
    if (data == nullptr) return RESULT_ARGUMENT_NULL;
    // Direct I/O would refuse unaligned writes; writes go through the cache,
    // which the kernel keeps coherent with the direct reads.
    const bool suspend = direct && SetDirect(false) == RESULT_OK;
    ssize_t written;
    unsynced = true; // even a write that fails may have changed the file
    do {
        written = write(descriptor, data, static_cast<size_t>(count));
    } while (written < 0 && errno == EINTR);
    const int error = errno;
    if (suspend) SetDirect(true);
    return Written(written, error);
}

int CFileDescriptorStream::WriteGathered(const unsigned char* const* parts, const int* counts,
                                         int partCount) {
    if (descriptor < 0) return RESULT_IO_ERROR;
    const int sum = CheckGathered(parts, counts, partCount);
    if (sum <= 0) return sum;
    // The system takes a bounded number of parts per call; the rest follow
    // in further calls as long as each was taken whole.
    constexpr int kPartsPerCall = 64;
    const bool suspend = direct && SetDirect(false) == RESULT_OK;
    unsynced = true;
    int total = 0;
    int result = 0;
    for (int first = 0; first < partCount;) {
        iovec vector[kPartsPerCall];
        int n = 0;
        size_t wanted = 0;
        for (; first < partCount && n < kPartsPerCall; ++first) {
            if (counts[first] == 0) continue;
            vector[n].iov_base = const_cast<unsigned char*>(parts[first]);
            vector[n].iov_len = static_cast<size_t>(counts[first]);
            wanted += vector[n].iov_len;
            ++n;
        }
        if (n == 0) break;
        ssize_t written;
        do {
            written = writev(descriptor, vector, n);
        } while (written < 0 && errno == EINTR);
        result = Written(written, errno);
        if (result < 0) break;
        total += result;
        if (static_cast<size_t>(written) < wanted) break;
    }
    if (suspend) SetDirect(true);
    return total > 0 ? total : result;
}

int CFileDescriptorStream::Written(ssize_t written, int error) {
    if (written < 0) {
        if (error == ENOSPC) {
            Console::SystemLog(1, "CFileDescriptorStream::Write: RESULT_DISK_FULL\n");
            return RESULT_DISK_FULL;
        }
        return RESULT_IO_ERROR;
    }
    const off_t position = lseek(descriptor, 0, SEEK_CUR);
    if (position > length) length = position;
    return static_cast<int>(written);
}

int CFileDescriptorStream::Flush() {
    if (mode == OpenRead) return RESULT_OK;
    if (descriptor < 0) return RESULT_IO_ERROR;
    // A second Flush with no write between (a buffered stream's Close after its owner's
    // Flush) finds the file on the device already.
    if (!unsynced) return RESULT_OK;
    // fsync on Linux already asks the device to write its own cache through.
    if (fsync(descriptor) != 0) return RESULT_IO_ERROR;
    unsynced = false;
    return RESULT_OK;
}

int CFileDescriptorStream::Close() {
    if (descriptor >= 0) {
        close(descriptor);
        descriptor = -1;
    }
    direct = false;
    dropPages = false;
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
