#include "roOutputConsumer.h"

#include "moClock.h"
#include "moColourSpace.h"
#include "moMediaIDs.h"
#include "moStream.h"
#include "roOutputDevice.h"
#include "roTisk.h"
#include "zAutoCritical.h"
#include "zCritical.h"
#include "zObserverHandler.h"
#include "zThread.h"
#include "zTime.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <thread>

namespace {

constexpr int kPage = 4096;
// How long a stream that stops waits for the blocks put in the ring before its stop: the whole
// wait, and a wait in which the consumer thread hands on nothing.
constexpr long long kMostDrainMicros = 5000000;
constexpr long long kStalledDrainMicros = 1000000;

// The consumer whose thread runs here, if any: it cannot wait for its own ring.
thread_local const roOutputConsumer* tConsumingFor = nullptr;

} // namespace

roOutputConsumer::roOutputConsumer()
    : m_blockTimeLock(zCritical::Factory(1)), m_streamLock(zCritical::Factory(1)),
      m_writeLock(zCritical::Factory(1)) {}

roOutputConsumer::~roOutputConsumer() {
    if (m_thread != nullptr) StopAndShutdown(false);
    for (_ro_oc_entry* e : m_entries)
        e->Release();
    delete m_blockTimeLock;
    delete m_streamLock;
    delete m_writeLock;
}

void roOutputConsumer::RegisterOutput(moStream* stream, long long unitsPerBlock, int sourceTimescale,
                                      int streamTimescale) {
    auto* e = new _ro_oc_entry;
    e->stream = stream;
    e->unitsPerBlock = unitsPerBlock;
    e->sourceTimescale = sourceTimescale;
    e->streamTimescale = streamTimescale;
    e->factor = sourceTimescale != 0 ? static_cast<double>(streamTimescale) / sourceTimescale : 0.0;
    zAutoCritical hold(m_streamLock);
    m_entries.push_back(e);
}

void roOutputConsumer::IncrementStreamUsage(moStream* stream) {
    zAutoCritical write(m_writeLock);
    zAutoCritical hold(m_streamLock);
    for (_ro_oc_entry* e : m_entries)
        if (e->stream == stream) {
            ++e->usage;
            return;
        }
}

void roOutputConsumer::DecrementStreamUsage(moStream* stream) {
    _ro_oc_entry* leaving = nullptr;
    long long until = -1;
    bool drains = false;
    {
        zAutoCritical write(m_writeLock);
        zAutoCritical hold(m_streamLock);
        for (size_t i = 0; i < m_entries.size(); ++i) {
            _ro_oc_entry* e = m_entries[i];
            if (e->stream != stream) continue;
            --e->usage;
            // What was taken before the stop (the blocks in the ring) still goes to the stream,
            // also when another output keeps using it: the one stopping ends after those blocks.
            if (e->usage >= 0 && m_started && m_thread != nullptr && tConsumingFor != this &&
                m_newestWritten.load() < m_newestQueued.load()) {
                until = m_newestQueued.load();
                drains = e->usage == 0;
                if (drains) {
                    e->drainUntil = until;
                    e->draining = true;
                }
                e->AddRef(); // another stop may take it out of the list meanwhile
                leaving = e;
            } else if (e->usage <= 0) {
                // An entry never raised leaves too, rather than lingering below zero.
                m_entries[i] = m_entries.back();
                m_entries.pop_back();
                e->Release();
            }
            break;
        }
    }
    if (leaving == nullptr) return;
    long long written = m_newestWritten.load();
    WaitWhileMoving([&] { return written >= until; },
                    [&] {
                        const long long w = m_newestWritten.load();
                        const bool moved = w != written;
                        written = w;
                        return moved;
                    },
                    kMostDrainMicros, kStalledDrainMicros);
    {
        zAutoCritical write(m_writeLock);
        zAutoCritical hold(m_streamLock);
        if (drains) leaving->draining = false;
        // Used again meanwhile, still used by another output, or drained by a later stop: it stays.
        if (leaving->usage <= 0 && !leaving->draining) {
            auto at = std::find(m_entries.begin(), m_entries.end(), leaving);
            if (at != m_entries.end()) {
                m_entries.erase(at);
                leaving->Release();
            }
        }
    }
    leaving->Release();
}

void roOutputConsumer::WaitWhileMoving(const std::function<bool()>& done, const std::function<bool()>& moved,
                                       long long most, long long stalled) const {
    const long long start = zTime::MicroNow();
    long long last = start;
    while (m_started && !done()) {
        const long long now = zTime::MicroNow();
        if (now - start > most || now - last > stalled) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (moved()) last = zTime::MicroNow();
    }
}

int roOutputConsumer::GetCurrentFrameRate(moStream*, float*) {
    return -28;
}

int roOutputConsumer::thread_priority() const {
    return m_kind == kMoAudio ? 2 : 4;
}

int roOutputConsumer::Start(roOutputDevice* device, int bufferSize, int samplesPerBlock, int blockCount,
                            const zRecord* startRecord) {
    if (device == nullptr) return kErrNoDevice;
    m_kind = static_cast<unsigned int>(device->MediaType());
    m_device = device;
    m_samplesPerBlock = samplesPerBlock;
    m_blockCount = blockCount;
    const int sized = m_kind == kMoAudio ? size_audio(bufferSize) : size_video(startRecord);
    if (sized != 0) return sized;
    if (samplesPerBlock < 1 || blockCount < 1 ||
        allocate_main_buffer(m_blockSize, m_dataSize, blockCount) != 0)
        return kErrBlockMemory;
    m_blockTimes.assign(static_cast<size_t>(blockCount), BlockTime{});
    m_started = true;
    // Make the pages exist before real-time use.
    const long long touched =
        std::min<long long>(static_cast<long long>(blockCount) * m_dataSize, m_ring.Size());
    for (long long at = 0; at < touched; at += kPage)
        m_ring.Memory()[at] = 0;
    m_thread = zThread::Factory("consumer", this, 0, static_cast<char>(thread_priority()));
    if (m_thread == nullptr || !m_thread->Started()) {
        delete m_thread;
        m_thread = nullptr;
        m_started = false;
        return kErrThread;
    }
    return 0;
}

int roOutputConsumer::allocate_main_buffer(int blockSize, int, int blockCount) {
    const long long bytes = static_cast<long long>(blockSize) * blockCount;
    if (bytes <= 0 || bytes > INT_MAX || !m_ring.Allocate(static_cast<int>(bytes))) return kErrRingMemory;
    return 0;
}

int roOutputConsumer::size_audio(int bufferSize) {
    m_dataSize = m_blockSize = bufferSize;
    m_format = *m_device;
    if (m_format.BitsPerSample() == 32) {
        moMediaRecord sixteen(m_format);
        sixteen.SetInt32(kMoBitsPerSample, 16);
        if (m_device->TransformReadableOutput(sixteen) == 0) {
            m_format = sixteen;
            m_dataSize /= 2;
            m_blockSize /= 2;
        }
    }
    {
        zAutoCritical hold(m_streamLock);
        for (_ro_oc_entry* e : m_entries) {
            if (e->stream == nullptr || e->stream->EncodedFormat().MediaType() != static_cast<int>(kMoAudio))
                continue;
            moMediaRecord format(m_format);
            format.SetInt64(kMoTimescale, e->streamTimescale);
            if (int err = e->stream->SetFormat(format)) return err;
        }
    }
    m_blockSize += m_dataSize % 16;
    return 0;
}

int roOutputConsumer::size_video(const zRecord* startRecord) {
    int width = 0, height = 0;
    auto grow = [&](const moMediaRecord& f) {
        width = std::max(width, f.Width());
        height = std::max(height, f.Height());
    };
    bool every2vuy = true;
    zAutoCritical hold(m_streamLock);
    for (_ro_oc_entry* e : m_entries) {
        if (e->stream == nullptr) continue;
        grow(e->stream->EncodedFormat());
        moMediaRecord probe(static_cast<int>(kMoVideo));
        probe.SetInt32(kMoWidth, width);
        probe.SetInt32(kMoHeight, height);
        probe.SetInt32(kMoColourSpace, static_cast<int>(moColourSpace::k2vuy));
        if (e->stream->CanOutputFormat(probe, false) != 0) every2vuy = false;
    }
    if (startRecord != nullptr) {
        moMediaRecord found;
        for (int i = 0; i < startRecord->ChildCount(); ++i) {
            const zRecord* child = startRecord->Child(static_cast<unsigned int>(i));
            if (child == nullptr) continue;
            for (int j = 0; j < child->ChildCount(); ++j) {
                const zRecord* grandchild = child->Child(static_cast<unsigned int>(j));
                if (grandchild &&
                    moMediaRecord::FindFirstByType(*grandchild, static_cast<int>(kMoVideo), found) == 0)
                    grow(found);
            }
            if (moMediaRecord::FindFirstByType(*child, static_cast<int>(kMoVideo), found) == 0) grow(found);
        }
    }

    moMediaRecord format(static_cast<int>(kMoVideo));
    format.SetInt32(kMoWidth, width);
    format.SetInt32(kMoHeight, height);
    format.SetInt32(kMoColourSpace, static_cast<int>(moColourSpace::krgb_));
    format.SetBytesPerRowBasedOnFormat();
    m_format = format;

    unsigned int yuv = 0;
    if (m_entries.empty())
        yuv = moColourSpace::kYV12;
    else if (every2vuy)
        yuv = moColourSpace::k2vuy;
    bool isRGB = true;
    if (yuv != 0) {
        moMediaRecord tried(format);
        tried.SetInt32(kMoColourSpace, static_cast<int>(yuv));
        tried.SetInt32(kMoBytesPerRow, width * 2);
        if (m_device->TransformReadableOutput(tried) == 0) {
            m_format = tried;
            isRGB = false;
        }
    }
    if (isRGB)
        if (int err = m_device->TransformReadableOutput(m_format)) return err;

    const long long dataSize = static_cast<long long>(m_format.BytesPerRow()) * height;
    if (dataSize > INT_MAX - kPage) return kErrBlockMemory;
    m_dataSize = static_cast<int>(dataSize);
    m_blockSize = (m_dataSize + kPage - 1) / kPage * kPage;

    const int colour = m_format.ColourSpace();
    for (_ro_oc_entry* e : m_entries) {
        if (e->stream == nullptr) continue;
        moMediaRecord display(e->stream->DisplayFormat());
        display.SetInt32(kMoColourSpace, colour);
        if (display.Width() == m_format.Width() && display.Height() == m_format.Height())
            display.SetInt32(kMoBytesPerRow, m_format.BytesPerRow());
        else
            display.SetInt32(kMoBytesPerRow, moColourSpace::BytesPerRow(display.Width(), colour, true));
        e->stream->SetFormat(display);
    }
    return 0;
}

void roOutputConsumer::SetStreamFormatToTransform(moStream* stream, long long timescale) {
    if (stream == nullptr) return;
    moMediaRecord encoded(stream->EncodedFormat());
    if (encoded.MediaType() != static_cast<int>(kMoVideo)) {
        moMediaRecord format(m_format);
        format.SetInt64(kMoTimescale, timescale);
        const float fps = encoded.AsFloat(kMoFPS, 0.0f);
        if (fps != 0.0f) format.SetFloat(kMoFPS, fps);
        stream->SetFormat(format);
        return;
    }
    moMediaRecord probe(encoded);
    probe.SetInt32(kMoColourSpace, static_cast<int>(moColourSpace::k2vuy));
    const bool yuv =
        moColourSpace::IsYUVFormat(m_format.ColourSpace()) && stream->CanOutputFormat(probe, false) == 0;
    const int colour = static_cast<int>(yuv ? moColourSpace::k2vuy : moColourSpace::krgb_);
    encoded.SetInt32(kMoColourSpace, colour);
    if (encoded.Width() == m_format.Width() && encoded.Height() == m_format.Height() &&
        colour == m_format.ColourSpace())
        encoded.SetInt32(kMoBytesPerRow, m_format.BytesPerRow());
    else
        encoded.SetInt32(kMoBytesPerRow, moColourSpace::BytesPerRow(encoded.Width(), colour, true));
    encoded.SetInt64(kMoTimescale, timescale);
    stream->SetFormat(encoded);
}

bool roOutputConsumer::wants_sample(_ro_oc_entry* entry, long long consumerTime, bool commit) {
    if (entry->sourceTimescale != 0 && entry->streamTimescale != 0 && m_samplesPerBlock == 1 &&
        entry->unitsPerBlock != 0) {
        const auto index =
            static_cast<long long>(static_cast<double>(consumerTime) / entry->unitsPerBlock * entry->factor);
        if (index == entry->lastSampleIndex.load()) return false;
        if (commit) entry->lastSampleIndex = index;
    }
    return true;
}

bool roOutputConsumer::DoesWantToReadOutput(long long consumerTime, const mo_time_rec&) {
    zAutoCritical hold(m_streamLock);
    for (_ro_oc_entry* e : m_entries)
        if (wants_sample(e, consumerTime, false)) return true;
    return false;
}

void roOutputConsumer::record_block_time(const void* block, long long time) {
    zAutoCritical hold(m_blockTimeLock);
    BlockTime* empty = nullptr;
    for (BlockTime& b : m_blockTimes) {
        if (b.block == block) {
            b.time = time;
            return;
        }
        if (b.block == nullptr && empty == nullptr) empty = &b;
    }
    if (empty != nullptr) *empty = {block, time};
}

long long roOutputConsumer::block_time(const void* block) {
    zAutoCritical hold(m_blockTimeLock);
    for (const BlockTime& b : m_blockTimes)
        if (b.block == block) return b.time;
    return -1;
}

int roOutputConsumer::ReadOutputAndQueue(long long consumerTime, const mo_time_rec& tick) {
    if (m_dataSize == 0) return kErrNotStarted;
    if (m_pendingToken != -1) {
        m_device->CompleteOutput(m_pendingFirst, m_pendingToken);
        m_ring.UnlockWrite(m_pendingFirstLength, m_pendingSecondLength, m_samplesPerBlock);
        m_pendingToken = -1;
        m_newestQueued = m_pendingTime;
    }
    if (!DoesWantToReadOutput(consumerTime, tick)) return 0;
    uint8_t *first = nullptr, *second = nullptr;
    int firstLength = 0, secondLength = 0;
    if (m_ring.LockWrite(m_blockSize, &first, &second, &firstLength, &secondLength, true) != 0)
        return kErrRingFull;
    record_block_time(first, consumerTime);
    int size = 0, token = -1;
    if (m_device->BeginReadOutput(first, m_dataSize, &size, &token) == 0) {
        m_pendingToken = token;
        m_pendingFirst = first;
        m_pendingFirstLength = firstLength;
        m_pendingSecondLength = secondLength;
        m_pendingTime = consumerTime;
        return 0;
    }
    const int read = m_device->ReadOutput(first, m_dataSize, &size);
    if (read != 0) {
        // Nothing was read: the streams get no block rather than stale bytes.
        m_ring.CancelWrite(m_blockSize);
        return read;
    }
    m_ring.UnlockWrite(firstLength, secondLength, m_samplesPerBlock);
    m_newestQueued = consumerTime;
    return 0;
}

int roOutputConsumer::Main(int, char const**) {
    tConsumingFor = this;
    roTisk::BeginThreadUsage();
    while (m_started)
        process_one_sample();
    roTisk::EndThreadUsage();
    return 0;
}

int roOutputConsumer::process_one_sample() {
    uint8_t *first = nullptr, *second = nullptr;
    int firstLength = 0, secondLength = 0;
    m_ring.LockRead(m_blockSize, m_samplesPerBlock, &first, &second, &firstLength, &secondLength);
    if (first == nullptr && second == nullptr) return kErrNoBlock;
    if (firstLength == 0 && secondLength == 0) return kErrEmptyBlock;
    if (!m_started) {
        // Stopping: leave the block (or the wake-up) for a drain.
        m_ring.ReturnUnits(m_samplesPerBlock);
        return 0;
    }
    const long long time = block_time(first);
    if (time >= 0) {
        size_t count;
        {
            zAutoCritical hold(m_streamLock);
            count = m_entries.size();
        }
        for (size_t i = 0; i < count; ++i) {
            zAutoCritical write(m_writeLock);
            _ro_oc_entry* entry = nullptr;
            {
                zAutoCritical hold(m_streamLock);
                if (i < m_entries.size()) entry = m_entries[i];
                // A stream that stopped takes the blocks put in before its stop.
                if (entry != nullptr && entry->usage <= 0 && !(entry->draining && time <= entry->drainUntil))
                    entry = nullptr;
            }
            if (entry == nullptr) continue;
            if (int err = write_stream(entry, time, first, m_dataSize)) post_error(err, entry->errorRecord);
        }
        m_newestWritten = time;
    }
    m_ring.UnlockRead(firstLength, secondLength);
    return 0;
}

int roOutputConsumer::write_stream(_ro_oc_entry* entry, long long consumerTime, void* data, int size) {
    if (entry->stream == nullptr) return kErrNoStream;
    if (!wants_sample(entry, consumerTime, true)) return 0;
    const auto sampleTime =
        static_cast<long long>(std::floor(static_cast<double>(consumerTime) * entry->factor + 0.5));
    return entry->stream->WriteSample(data, static_cast<unsigned>(size), sampleTime,
                                      static_cast<unsigned>(m_samplesPerBlock), entry->unitsPerBlock,
                                      entry->errorRecord);
}

void roOutputConsumer::post_error(int code, const zRecord& errorRecord) {
    if (m_errorObserver == 0) return;
    auto* message = new zRecord;
    message->Copy(errorRecord, true, false);
    message->SetInt32(zRecord::kWhatID, static_cast<int>(kStreamErrorWhat));
    message->SetInt32("error", code);
    zObserverHandler::PostNotification(m_errorObserver, message, zRecord::kWhatID);
}

void roOutputConsumer::unblock_ready() {
    m_ring.Wake();
}

int roOutputConsumer::StopAndShutdown(bool drain) {
    m_started = false;
    unblock_ready();
    if (m_thread != nullptr) {
        m_thread->WaitForExit();
        delete m_thread;
        m_thread = nullptr;
    }
    const int filled = m_ring.Filled();
    if (drain && filled > 0 && m_samplesPerBlock > 0) {
        m_started = true;
        for (int done = 0; done < filled; done += m_samplesPerBlock)
            process_one_sample();
        m_started = false;
    }
    return 0;
}

void roOutputConsumer::GetInFlightBufferCount(int* count, bool* keepsBuffers) {
    zAutoCritical hold(m_streamLock);
    int most = 0;
    bool keeps = true;
    for (_ro_oc_entry* e : m_entries) {
        int n = 0;
        if (e->stream != nullptr && e->stream->GetInFlightWriteBufferCount(&n, &keeps) == 0)
            most = std::max(most, n);
    }
    if (count) *count = most;
    if (keepsBuffers) *keepsBuffers = keeps;
}

int roOutputConsumer::GetTotalStreamStatistics(mo_output_statistics& out) {
    zAutoCritical hold(m_streamLock);
    if (m_entries.empty()) return kErrNoStreams;
    for (_ro_oc_entry* e : m_entries) {
        mo_output_statistics one;
        if (e->usage <= 0 || e->stream == nullptr || e->stream->GetOutputStatistics(one) != 0) continue;
        out.flags |= one.flags;
        out.counter += one.counter;
        if (out.flags & 2) out.second_counter += one.second_counter;
    }
    return 0;
}
