#pragma once

// The named shared-memory channels through which the program video and audio
// reach other processes: single-record channels (the formats, the rights) and
// rings of 15 slots (video, audio). Each is a POSIX shared-memory object of
// the user's own (mode 0600, the user's id in its name); a lock on the object
// itself guards it, taken whole by the writer and shared by readers, and is
// dropped by the kernel when its holder dies.

#include <cstdint>
#include <memory>
#include <string>

namespace vcf {

class IData;

// The four channel names, in order: header, video, audio, rights; each is the
// base name, "-", the user's id and the suffix.
class ChannelNames {
public:
    enum { kHeader = 0, kVideo = 1, kAudio = 2, kRights = 3, kCount = 4 };
    static ChannelNames& Instance();
    const char* Name(int index) const;
    // Appends a suffix to every name, so that several writers on one machine
    // (the test programs) keep out of each other's way; "" restores them.
    void SetSuffix(const char* suffix);
    // At first use the suffix is HALVANE_MEDIA_CHANNEL_SUFFIX when that is set.

private:
    ChannelNames();
    std::string fNames[kCount];
};

class IChannel {
public:
    virtual ~IChannel() = default;
    // 0, kSkipped when a reader held the channel past the writer's wait
    // (the record is left out: a writer never waits long for readers), or -1
    // when the channel could not be written (the reason went to standard error).
    virtual int Send(IData& record) = 0;
    static constexpr int kSkipped = 1;
    virtual int Receive(IData& record) = 0;
};

// One mapped object and its lock. Creating makes the object exclusively; one
// of the name that a writer left when it ended is replaced, not reused.
class SharedMemory {
public:
    // Throws std::runtime_error when the object cannot be had: when creating,
    // also while another writer keeps a channel of the name (a second program
    // of the user's) or another user's object has it; when opening, unless the
    // object is the user's own.
    SharedMemory(const char* name, uint64_t size, bool create);
    // The creator removes the object's name while it still stands for its
    // object; readers that have it open keep their mapping.
    virtual ~SharedMemory();
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    uint8_t* Address() const;
    uint64_t Size() const { return fSize; }
    const std::string& Name() const { return fName; }

    void LockExclusive();
    // Waits at most so long for the readers: true when locked.
    bool TryLockExclusive(int milliseconds);
    void UnlockExclusive();
    void LockSharable();
    void UnlockSharable();

private:
    void release();

    struct Objects;
    std::string fName;
    uint64_t fSize;
    bool fCreator;
    std::unique_ptr<Objects> fObjects;
};

// A reader's shared hold on a channel, by name, for as long as it lives, as a
// reader of another process takes it around its copy. Not held (Held() false)
// when the channel is not there or is not the user's own.
class ChannelReadLock {
public:
    explicit ChannelReadLock(const char* name);
    ~ChannelReadLock();
    ChannelReadLock(const ChannelReadLock&) = delete;
    ChannelReadLock& operator=(const ChannelReadLock&) = delete;
    bool Held() const { return fFd >= 0; }

private:
    int fFd = -1;
};

// Little-endian fields of the control block at the start of the mapping.
class SharedData {
public:
    explicit SharedData(uint8_t* control) : fControl(control) {}
    int32_t Field(int offset) const;
    void SetField(int offset, int32_t value);
    uint8_t* Control() const { return fControl; }

private:
    uint8_t* fControl;
};

// A channel holding one record: capacity, length and data offset, then the data.
class SharedMemoryHeader : public SharedMemory, public SharedData, public IChannel {
public:
    static constexpr uint32_t kCapacity = 2048000;
    static constexpr uint32_t kDataOffset = 12;
    static constexpr uint64_t kTotalSize = kCapacity + kDataOffset;

    SharedMemoryHeader(const char* name, bool create);
    // Waits at most a second for the readers; -1 when they held on longer.
    int Send(IData& record) override;
    // Waits at most so long for the readers: 0, kSkipped (the record is not
    // stored) or -1.
    int Send(IData& record, int milliseconds);
    // Reads the stored record (sharable lock): its Set result, or -1 when empty.
    int Receive(IData& record) override;
};

// A ring of 15 slots of one size; a full ring drops its oldest record.
class SharedMemoryServer : public SharedMemory, public SharedData, public IChannel {
public:
    static constexpr int kSlots = 15;
    static constexpr int kReadIndex = 180;
    static constexpr int kWriteIndex = 184;
    static constexpr int kSlotCount = 188;
    static constexpr int kSequence = 192;
    static constexpr int kDataStart = 196;
    // How long Send waits for the readers: the programme's outputs share the
    // writer's thread, so a reader that holds on must not hold them up.
    static constexpr int kReaderWaitMs = 5;

    static uint64_t TotalSize(uint32_t slotSize) {
        return kSlots * static_cast<uint64_t>(slotSize) + kDataStart;
    }

    SharedMemoryServer(const char* name, uint32_t slotSize, bool create);
    // Fill, then Publish waiting kReaderWaitMs for the readers.
    int Send(IData& record) override;
    // Writes the record into the slot at the write index, which readers never
    // take, so no lock is needed: its length (0 when it does not fit, -1 when
    // the control block is bad). Filling again replaces the unpublished record.
    int Fill(IData& record);
    // Publishes the filled slot, waiting at most so long for the readers
    // (0: one try): 0, kSkipped (it stays unpublished) or -1. One thread of
    // the writer fills and publishes at a time.
    int Publish(int milliseconds);
    // Reading is the readers' side.
    int Receive(IData&) override { return 0; }

    uint32_t SlotSize() const { return fSlotSize; }

private:
    uint32_t fSlotSize;
};

} // namespace vcf
