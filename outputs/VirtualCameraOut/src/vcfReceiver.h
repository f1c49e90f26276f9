#pragma once

// The reading end of the shared-memory media channels, as another process
// (the virtual microphone) uses it: a client that takes one record per call
// from a ring, and a receiver that polls a channel every 10 ms on a real-time
// thread of its own and hands what arrives to its callback.

#include "vcfSharedMemory.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace vcf {

class MediaHeader;

class IReceiverCallback {
public:
    virtual ~IReceiverCallback() = default;
    // A poll of the channel: the callback asks it to Receive into a record.
    virtual void OnReceive(IChannel& channel) = 0;
};

// Opens an existing ring (the writer created it). Throws std::runtime_error
// when the channel is not there or is smaller than the size.
class SharedMemoryClient : public SharedMemory, public SharedData, public IChannel {
public:
    SharedMemoryClient(const char* name, uint64_t size);
    // Reading ends never write.
    int Send(IData&) override { return 0; }
    // Takes at most one record, the next in order, and gives it to record.Set:
    // 1 when a record was taken, 0 when none was waiting, -1 on an error.
    int Receive(IData& record) override;

    // Size of the audio ring for a format of so many bytes per second.
    static uint64_t AudioChannelSize(uint32_t bytesPerSecond) {
        return static_cast<uint64_t>(bytesPerSecond / 2) * 15 + 1516;
    }

private:
    int32_t fTaken = 0;
    int32_t fNext = 0;
};

class Receiver {
public:
    // Owns the channel; the callback is not owned and may be null.
    Receiver(std::unique_ptr<IChannel> channel, IReceiverCallback* callback);
    ~Receiver();
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;

    // Starts polling: true when a thread was started (false when one runs).
    bool Create();
    // Stops polling and waits for the thread.
    void Close();

    IChannel* Channel() const { return fChannel.get(); }

private:
    void poll_loop();

    std::unique_ptr<IChannel> fChannel;
    IReceiverCallback* fCallback;
    std::thread fThread;
    std::atomic<bool> fStop{false};
    std::mutex fLock;
};

// Reads the formats the writer announced from the header channel: 0, or -1
// when there is no header channel or no record in it.
int ReadMediaHeader(MediaHeader& header);

} // namespace vcf
