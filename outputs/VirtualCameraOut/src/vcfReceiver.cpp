#include "vcfReceiver.h"

#include "vcfMediaRecords.h"

#include <chrono>
#include <cstdio>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

namespace vcf {

SharedMemoryClient::SharedMemoryClient(const char* name, uint64_t size)
    : SharedMemory(name, size, false), SharedData(Address()) {}

int SharedMemoryClient::Receive(IData& record) {
    bool locked = false;
    try {
        LockSharable();
        locked = true;
        int result = 0;
        const int32_t slots = Field(SharedMemoryServer::kSlotCount);
        const int32_t read = Field(SharedMemoryServer::kReadIndex);
        const int32_t write = Field(SharedMemoryServer::kWriteIndex);
        const int32_t written = Field(SharedMemoryServer::kSequence);
        if (slots > 0 && slots <= SharedMemoryServer::kSlots && write >= 0 && write < slots && write != read) {
            // A new reader, or one the writer lapped, starts at the newest record.
            if (fTaken == 0 || static_cast<int64_t>(written) - fTaken > slots) {
                fNext = (write - 1 + slots) % slots;
                fTaken = written - 1;
            }
            if (fNext != write && fNext >= 0 && fNext < slots) {
                const uint32_t length = static_cast<uint32_t>(Field(12 * fNext + 4));
                const uint32_t offset = static_cast<uint32_t>(Field(12 * fNext + 8));
                // The slot must lie inside the mapping: the writer is another process.
                if (offset <= Size() && length <= Size() - offset && length <= 0x7FFFFFFFu)
                    record.Set(Address() + offset, static_cast<int>(length));
                fNext = (fNext + 1) % slots;
                ++fTaken;
                result = 1;
            }
        }
        UnlockSharable();
        return result;
    } catch (const std::exception& e) {
        if (locked) UnlockSharable();
        std::fprintf(stderr, "shared memory %s: %s\n", Name().c_str(), e.what());
        return -1;
    }
}

Receiver::Receiver(std::unique_ptr<IChannel> channel, IReceiverCallback* callback)
    : fChannel(std::move(channel)), fCallback(callback) {}

Receiver::~Receiver() {
    Close();
}

bool Receiver::Create() {
    std::lock_guard<std::mutex> hold(fLock);
    fStop = false;
    if (fThread.joinable()) return false;
    fThread = std::thread([this] { poll_loop(); });
    return true;
}

void Receiver::Close() {
    std::lock_guard<std::mutex> hold(fLock);
    fStop = true;
    if (fThread.joinable()) fThread.join();
}

void Receiver::poll_loop() {
    pthread_setname_np(pthread_self(), "vcf receiver");
    // A real-time thread when the system grants one, else the highest niceness.
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO) + 1;
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) != 0) setpriority(PRIO_PROCESS, 0, -20);
    while (!fStop) {
        if (fCallback && fChannel) fCallback->OnReceive(*fChannel);
        std::this_thread::sleep_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(10));
    }
}

int ReadMediaHeader(MediaHeader& header) {
    try {
        SharedMemoryHeader channel(ChannelNames::Instance().Name(ChannelNames::kHeader), false);
        return channel.Receive(header) >= 0 ? 0 : -1;
    } catch (const std::exception&) {
        return -1;
    }
}

} // namespace vcf
