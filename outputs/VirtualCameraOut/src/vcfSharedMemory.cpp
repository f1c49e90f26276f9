#include "vcfSharedMemory.h"

#include "vcfMediaRecords.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <fcntl.h>
#include <mutex>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vcf {

namespace {

// The header changes only with the formats; a reader holding it this long is stuck.
constexpr int kHeaderWaitMs = 1000;

const char* const kBaseNames[ChannelNames::kCount] = {"CaptureSourceHeader", "CaptureSourceVideo",
                                                      "CaptureSourceAudio", "CaptureSourceRights"};

// Byte-range locks of the open object itself (open file description locks):
// the kernel drops them with the last descriptor, so a holder that dies keeps
// nothing locked. The ring lock is shared by readers and taken whole by the
// writer; the owner lock is held by the writer that made the channel for as
// long as it keeps it, which tells a live writer from one that is gone.
constexpr off_t kRingLockByte = 0;
constexpr off_t kOwnerLockByte = 1;

bool SetLock(int fd, short type, off_t byte, bool wait) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    for (;;) {
        if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) == 0) return true;
        if (errno != EINTR) return false;
    }
}

std::string SystemError(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// A channel is this user's own and no one else's: owned by us, no rights for
// the group or others. Another user may make an object under our name first
// (the folder is shared); its contents are then theirs to choose.
bool OwnChannel(const struct stat& st) {
    return S_ISREG(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

} // namespace

ChannelNames::ChannelNames() {
    // Programs that run beside other writers (the tests) can keep to names of their own.
    SetSuffix(std::getenv("HALVANE_MEDIA_CHANNEL_SUFFIX"));
}

ChannelNames& ChannelNames::Instance() {
    static ChannelNames names;
    return names;
}

const char* ChannelNames::Name(int index) const {
    return index >= 0 && index < kCount ? fNames[index].c_str() : "";
}

void ChannelNames::SetSuffix(const char* suffix) {
    // The user's id is part of every name: each user has a camera of their own.
    const std::string user = "-" + std::to_string(geteuid());
    for (int i = 0; i < kCount; ++i)
        fNames[i] = std::string(kBaseNames[i]) + user + (suffix ? suffix : "");
}

struct SharedMemory::Objects {
    int fd = -1;
    void* address = MAP_FAILED;
    dev_t device = 0;
    ino_t inode = 0;
    // Threads of one process share the descriptor and so its locks: they take
    // turns here before they take the channel's.
    std::timed_mutex threads;
};

namespace {

// Makes the object exclusively, 0600, and takes its owner lock. One left by a
// writer that is gone is removed first; one whose writer lives, or that is
// another user's, is not touched.
int CreateChannel(const std::string& path) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = shm_open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            if (fchmod(fd, 0600) != 0 || !SetLock(fd, F_WRLCK, kOwnerLockByte, false)) {
                const std::string why = SystemError("cannot lock the new channel");
                close(fd);
                shm_unlink(path.c_str());
                throw std::runtime_error(why);
            }
            return fd;
        }
        if (errno != EEXIST) throw std::runtime_error(SystemError("cannot create it"));
        const int old = shm_open(path.c_str(), O_RDWR | O_CLOEXEC, 0);
        if (old < 0) {
            if (errno == ENOENT) continue; // gone meanwhile
            throw std::runtime_error(SystemError("another user's channel has the name"));
        }
        struct stat st {};
        if (fstat(old, &st) != 0 || !OwnChannel(st)) {
            close(old);
            throw std::runtime_error("another user's channel has the name");
        }
        if (!SetLock(old, F_WRLCK, kOwnerLockByte, false)) {
            close(old);
            throw std::runtime_error("the virtual camera is in use by another program");
        }
        // Left by a writer that is gone: its readers keep the old object.
        shm_unlink(path.c_str());
        close(old);
    }
    throw std::runtime_error("the name is taken again and again");
}

} // namespace

SharedMemory::SharedMemory(const char* name, uint64_t size, bool create)
    : fName(name && *name == '/' ? name + 1 : (name ? name : "")), fSize(size), fCreator(create),
      fObjects(std::make_unique<Objects>()) {
    const std::string path = "/" + fName;
    try {
        if (fName.empty() || fName.find('/') != std::string::npos) throw std::runtime_error("no valid name");
        if (size > static_cast<uint64_t>(INT64_MAX)) throw std::runtime_error("too large");
        struct stat st {};
        if (create) {
            fObjects->fd = CreateChannel(path);
            if (ftruncate(fObjects->fd, static_cast<off_t>(size)) != 0 || fstat(fObjects->fd, &st) != 0) {
                const std::string why = SystemError("cannot size it");
                close(fObjects->fd);
                fObjects->fd = -1;
                shm_unlink(path.c_str());
                throw std::runtime_error(why);
            }
        } else {
            fObjects->fd = shm_open(path.c_str(), O_RDWR | O_CLOEXEC, 0);
            if (fObjects->fd < 0) throw std::runtime_error(SystemError("cannot open it"));
            if (fstat(fObjects->fd, &st) != 0 || !OwnChannel(st))
                throw std::runtime_error("it is not this user's own channel");
            if (static_cast<uint64_t>(st.st_size) < size)
                throw std::runtime_error("it is smaller than expected");
            fSize = static_cast<uint64_t>(st.st_size);
        }
        fObjects->device = st.st_dev;
        fObjects->inode = st.st_ino;
        if (fSize > SIZE_MAX) throw std::runtime_error("too large to map");
        fObjects->address =
            mmap(nullptr, static_cast<size_t>(fSize), PROT_READ | PROT_WRITE, MAP_SHARED, fObjects->fd, 0);
        if (fObjects->address == MAP_FAILED) throw std::runtime_error(SystemError("cannot map it"));
    } catch (const std::exception& e) {
        release();
        throw std::runtime_error("shared memory " + fName + ": " + e.what());
    }
}

void SharedMemory::release() {
    if (fObjects->address != MAP_FAILED) munmap(fObjects->address, static_cast<size_t>(fSize));
    fObjects->address = MAP_FAILED;
    if (fObjects->fd < 0) return;
    if (fCreator) {
        // Only our own object loses its name: the name may stand for a newer one.
        const std::string path = "/" + fName;
        const int named = shm_open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
        struct stat st {};
        if (named >= 0 && fstat(named, &st) == 0 && st.st_dev == fObjects->device &&
            st.st_ino == fObjects->inode)
            shm_unlink(path.c_str());
        if (named >= 0) close(named);
    }
    close(fObjects->fd);
    fObjects->fd = -1;
}

SharedMemory::~SharedMemory() {
    release();
}

uint8_t* SharedMemory::Address() const {
    return static_cast<uint8_t*>(fObjects->address);
}

void SharedMemory::LockExclusive() {
    fObjects->threads.lock();
    if (!SetLock(fObjects->fd, F_WRLCK, kRingLockByte, true)) {
        const std::string why = SystemError("cannot lock");
        fObjects->threads.unlock();
        throw std::runtime_error(why);
    }
}

bool SharedMemory::TryLockExclusive(int milliseconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    if (!fObjects->threads.try_lock_until(deadline)) return false;
    // The kernel's lock has no time-out: it is tried until the readers let go
    // or the time is up, at first often, then less and less.
    auto pause = std::chrono::microseconds(50);
    for (;;) {
        if (SetLock(fObjects->fd, F_WRLCK, kRingLockByte, false)) return true;
        if ((errno != EAGAIN && errno != EACCES) || std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(2000));
    }
    fObjects->threads.unlock();
    return false;
}

void SharedMemory::UnlockExclusive() {
    SetLock(fObjects->fd, F_UNLCK, kRingLockByte, false);
    fObjects->threads.unlock();
}

void SharedMemory::LockSharable() {
    fObjects->threads.lock();
    if (!SetLock(fObjects->fd, F_RDLCK, kRingLockByte, true)) {
        const std::string why = SystemError("cannot lock");
        fObjects->threads.unlock();
        throw std::runtime_error(why);
    }
}

void SharedMemory::UnlockSharable() {
    SetLock(fObjects->fd, F_UNLCK, kRingLockByte, false);
    fObjects->threads.unlock();
}

ChannelReadLock::ChannelReadLock(const char* name) {
    const std::string path = std::string("/") + (name && *name == '/' ? name + 1 : (name ? name : ""));
    fFd = shm_open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
    struct stat st {};
    if (fFd >= 0 &&
        (fstat(fFd, &st) != 0 || !OwnChannel(st) || !SetLock(fFd, F_RDLCK, kRingLockByte, true))) {
        close(fFd);
        fFd = -1;
    }
}

ChannelReadLock::~ChannelReadLock() {
    if (fFd >= 0) close(fFd);
}

int32_t SharedData::Field(int offset) const {
    return static_cast<int32_t>(GetU32(fControl + offset));
}

void SharedData::SetField(int offset, int32_t value) {
    PutU32(fControl + offset, static_cast<uint32_t>(value));
}

SharedMemoryHeader::SharedMemoryHeader(const char* name, bool create)
    : SharedMemory(name, kTotalSize, create), SharedData(Address()) {
    if (create) {
        SetField(0, static_cast<int32_t>(kCapacity));
        SetField(8, static_cast<int32_t>(kDataOffset));
    }
}

int SharedMemoryHeader::Send(IData& record) {
    const int sent = Send(record, kHeaderWaitMs);
    if (sent != kSkipped) return sent;
    std::fprintf(stderr, "shared memory %s: a reader holds it\n", Name().c_str());
    return -1;
}

int SharedMemoryHeader::Send(IData& record, int milliseconds) {
    try {
        if (!TryLockExclusive(milliseconds)) return kSkipped;
        SetField(4, record.Get(Control() + kDataOffset, static_cast<int>(kCapacity)));
        UnlockExclusive();
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "shared memory %s: %s\n", Name().c_str(), e.what());
        return -1;
    }
}

int SharedMemoryHeader::Receive(IData& record) {
    try {
        LockSharable();
        const int32_t length = Field(4);
        const int result = length > 0 && static_cast<uint32_t>(length) <= kCapacity
                               ? record.Set(Control() + kDataOffset, length)
                               : -1;
        UnlockSharable();
        return result;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "shared memory %s: %s\n", Name().c_str(), e.what());
        return -1;
    }
}

SharedMemoryServer::SharedMemoryServer(const char* name, uint32_t slotSize, bool create)
    : SharedMemory(name, TotalSize(slotSize), create), SharedData(Address()), fSlotSize(slotSize) {
    if (create) {
        SetField(kSlotCount, kSlots);
        SetField(kReadIndex, 0);
        SetField(kWriteIndex, 0);
        for (int i = 0; i < kSlots; ++i) {
            SetField(12 * i, static_cast<int32_t>(slotSize));
            SetField(12 * i + 8, static_cast<int32_t>(kDataStart + static_cast<uint64_t>(i) * slotSize));
        }
    }
}

int SharedMemoryServer::Send(IData& record) {
    const int32_t length = Fill(record);
    if (length <= 0) return length;
    return Publish(kReaderWaitMs);
}

int SharedMemoryServer::Fill(IData& record) {
    const int32_t w = Field(kWriteIndex);
    if (w < 0 || w >= kSlots) return -1;
    // Readers never take the slot at the write index: it is filled before the lock.
    const int32_t length = record.Get(Control() + kDataStart + static_cast<uint64_t>(w) * fSlotSize,
                                      static_cast<int>(fSlotSize));
    SetField(12 * w + 4, length);
    return length;
}

int SharedMemoryServer::Publish(int milliseconds) {
    const int32_t w = Field(kWriteIndex);
    if (w < 0 || w >= kSlots) return -1;
    bool locked = false;
    try {
        // The filled slot stays unpublished when the readers hold on; the
        // next record takes its place.
        if (!TryLockExclusive(milliseconds)) return kSkipped;
        locked = true;
        const int32_t next = (w + 1) % kSlots;
        SetField(kWriteIndex, next);
        if (next == Field(kReadIndex)) SetField(kReadIndex, (Field(kReadIndex) + 1) % kSlots);
        SetField(kSequence, Field(kSequence) + 1);
        UnlockExclusive();
        return 0;
    } catch (const std::exception& e) {
        if (locked) UnlockExclusive();
        std::fprintf(stderr, "shared memory %s: %s\n", Name().c_str(), e.what());
        return -1;
    }
}

} // namespace vcf
