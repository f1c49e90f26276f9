#include "vcfSharedMemory.h"

#include "vcfMediaRecords.h"

#include <boost/interprocess/mapped_region.hpp>
#include <boost/interprocess/permissions.hpp>
#include <boost/interprocess/shared_memory_object.hpp>
#include <boost/interprocess/sync/named_upgradable_mutex.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace bip = boost::interprocess;

namespace vcf {

namespace {

// How long a writer waits for the readers of a ring: the programme's outputs
// share its thread, so a reader that holds on must not hold them up.
constexpr int kRingWaitMs = 5;
// The header changes only with the formats; a reader holding it this long is stuck.
constexpr int kHeaderWaitMs = 1000;

const char* const kBaseNames[ChannelNames::kCount] = {"CaptureSourceHeader", "CaptureSourceVideo",
                                                      "CaptureSourceAudio", "CaptureSourceRights"};

std::string MutexName(const std::string& name) {
    return name + "_mutex";
}

bip::permissions Everyone() {
    bip::permissions p;
    p.set_permissions(0666);
    return p;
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
    for (int i = 0; i < kCount; ++i)
        fNames[i] = std::string(kBaseNames[i]) + (suffix ? suffix : "");
}

struct SharedMemory::Objects {
    std::unique_ptr<bip::named_upgradable_mutex> mutex;
    bip::shared_memory_object object;
    bip::mapped_region region;
};

SharedMemory::SharedMemory(const char* name, uint64_t size, bool create)
    : fName(name && *name == '/' ? name + 1 : (name ? name : "")), fSize(size), fCreator(create),
      fObjects(std::make_unique<Objects>()) {
    try {
        if (create) {
            fObjects->mutex = std::make_unique<bip::named_upgradable_mutex>(
                bip::open_or_create, MutexName(fName).c_str(), Everyone());
            // A channel left by an earlier writer is replaced, not reused:
            // its readers keep the old object.
            bip::shared_memory_object::remove(fName.c_str());
            fObjects->object =
                bip::shared_memory_object(bip::open_or_create, fName.c_str(), bip::read_write, Everyone());
            fObjects->object.truncate(static_cast<bip::offset_t>(size));
        } else {
            fObjects->mutex =
                std::make_unique<bip::named_upgradable_mutex>(bip::open_only, MutexName(fName).c_str());
            fObjects->object = bip::shared_memory_object(bip::open_only, fName.c_str(), bip::read_write);
            bip::offset_t have = 0;
            if (!fObjects->object.get_size(have) || static_cast<uint64_t>(have) < size)
                throw std::runtime_error("shared memory " + fName + " is smaller than expected");
            fSize = static_cast<uint64_t>(have);
        }
        fObjects->region =
            bip::mapped_region(fObjects->object, bip::read_write, 0, static_cast<std::size_t>(fSize));
    } catch (const bip::interprocess_exception& e) {
        throw std::runtime_error("shared memory " + fName + ": " + e.what());
    }
}

SharedMemory::~SharedMemory() {
    if (fCreator) {
        bip::named_upgradable_mutex::remove(MutexName(fName).c_str());
        bip::shared_memory_object::remove(fName.c_str());
    }
}

uint8_t* SharedMemory::Address() const {
    return static_cast<uint8_t*>(fObjects->region.get_address());
}

void SharedMemory::LockExclusive() {
    fObjects->mutex->lock();
}
bool SharedMemory::TryLockExclusive(int milliseconds) {
    return fObjects->mutex->timed_lock(boost::posix_time::microsec_clock::universal_time() +
                                       boost::posix_time::milliseconds(milliseconds));
}
void SharedMemory::UnlockExclusive() {
    fObjects->mutex->unlock();
}
void SharedMemory::LockSharable() {
    fObjects->mutex->lock_sharable();
}
void SharedMemory::UnlockSharable() {
    fObjects->mutex->unlock_sharable();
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
    try {
        if (!TryLockExclusive(kHeaderWaitMs)) {
            std::fprintf(stderr, "shared memory %s: a reader holds it\n", Name().c_str());
            return -1;
        }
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
    const int32_t w = Field(kWriteIndex);
    if (w < 0 || w >= kSlots) return -1;
    // Readers never take the slot at the write index: it is filled before the lock.
    const int32_t length = record.Get(Control() + kDataStart + static_cast<uint64_t>(w) * fSlotSize,
                                      static_cast<int>(fSlotSize));
    SetField(12 * w + 4, length);
    if (length == 0) return 0;
    bool locked = false;
    try {
        // The filled slot stays unpublished when the readers hold on; the
        // next record takes its place.
        if (!TryLockExclusive(kRingWaitMs)) return kSkipped;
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
