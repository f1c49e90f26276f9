#include "roVideoOutputConsumer.h"

#include "ipp/pkCopy.h"
#include "moClock.h"
#include "moColourSpace.h"
#include "moMediaIDs.h"
#include "moStream.h"
#include "moStreamBuffer.h"
#include "roImageOperations.h"
#include "roOutputDevice.h"
#include "roTisk.h"
#include "zAutoCritical.h"
#include "zCritical.h"
#include "zOS.h"
#include "zSignal.h"
#include "zThread.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t kKeyFrame = _ro_oc_entry::kNeedsKeyFrame;
constexpr int kMostFrameBuffers = 8;
// Slots a late frame fills at most (ten seconds at 30 frames a second): a
// longer hole is left as it is rather than flooding the writers.
constexpr long long kMostFilledSlots = 300;
// Writes waiting beyond which no slot is filled: an encoder that cannot keep
// up at all would otherwise fall further behind with every filled slot.
constexpr int kMostQueuedForFilling = 120;
// How long a stream that leaves waits for the frames taken before it left:
// the whole wait, and a wait in which no frame moves on. A slow encoder may
// have seconds of frames queued; only a writer that hangs ends the wait early.
constexpr long long kMostDrainMicros = 60000000;
constexpr long long kStalledDrainMicros = 2000000;

// The consumer whose writer loop runs on this thread, if any.
thread_local const roVideoOutputConsumer* tWritingFor = nullptr;

long long FrameIndex(const _ro_oc_entry* entry, long long time) {
    return static_cast<long long>(std::floor(
        static_cast<double>(time) / static_cast<double>(entry->unitsPerBlock) * entry->factor + 0.5));
}

bool KeyFrameAligned(moStream* stream, int* rate) {
    const moMediaRecord& format = stream->EncodedFormat();
    *rate = format.AsInt32("key_frame_rate", 240);
    return format.AsBool("key_frame_aligned", false);
}

} // namespace

// A target format of a stream of another size (or one that keeps buffers): its
// buffers and the image operations that fill them.
struct roVideoOutputConsumer::OutputStyle {
    moMediaRecord format;
    moStreamBufferGroup group;
    std::unique_ptr<roImageOperations> ops{roImageOperations::Factory()};
    zCritical* lock = zCritical::Factory(1);
    ~OutputStyle() { delete lock; }
};

// Runs one writer thread's loop; deleted by its thread when the loop ends.
class roVideoOutputConsumer::WorkerGlue : public zThreadMain {
public:
    WorkerGlue(roVideoOutputConsumer* owner, int index) : m_owner(owner), m_index(index) {}
    int Main(int, char const**) override {
        m_owner->writer_loop(m_index);
        return 0;
    }

private:
    roVideoOutputConsumer* m_owner;
    int m_index;
};

roVideoOutputConsumer::roVideoOutputConsumer()
    : m_queueLock(zCritical::Factory(1)), m_processorCount(zOS::GetCPUCount()),
      m_styleLock(zCritical::Factory(1)) {}

roVideoOutputConsumer::~roVideoOutputConsumer() {
    if (m_thread != nullptr || HasBeenStarted()) StopAndShutdown(false);
    // Frames still queued give back their buffers and entries.
    for (ThreadRecord& t : m_threads)
        for (StreamRecord* r = t.head; r != nullptr; r = r->next) {
            r->buffer->ReleaseWriting();
            r->entry->Release();
        }
    drop_reads_in_flight();
    release_held_frame();
    free_thread_records();
    for (StreamRecord* r : m_records)
        delete r;
    m_styles.clear();
    m_frames.reset();
    delete m_queueLock;
    delete m_styleLock;
}

void roVideoOutputConsumer::free_thread_records() {
    for (ThreadRecord& t : m_threads) {
        delete t.signal;
        delete t.lock;
    }
    m_threads.clear();
}

void roVideoOutputConsumer::spread_streams() {
    if (m_threads.empty()) return;
    zAutoCritical hold(m_streamLock);
    for (size_t i = 0; i < m_entries.size(); ++i)
        m_entries[i]->threadIndex = static_cast<int>(i % m_threads.size());
}

int roVideoOutputConsumer::ThreadIndexOf(moStream* stream) {
    zAutoCritical hold(m_streamLock);
    for (_ro_oc_entry* e : m_entries)
        if (e->stream == stream) return e->threadIndex;
    return -1;
}

void roVideoOutputConsumer::RegisterOutput(moStream* stream, long long unitsPerBlock, int sourceTimescale,
                                           int streamTimescale) {
    roOutputConsumer::RegisterOutput(stream, unitsPerBlock, sourceTimescale, streamTimescale);
    if (HasBeenStarted()) spread_streams();
}

void roVideoOutputConsumer::IncrementStreamUsage(moStream* stream) {
    if (stream == nullptr) return;
    int rate = 0;
    const bool aligned = KeyFrameAligned(stream, &rate);
    zAutoCritical hold(m_streamLock);
    for (_ro_oc_entry* e : m_entries) {
        zCritical* lock = m_threads.empty() ? nullptr : m_threads[e->threadIndex % m_threads.size()].lock;
        if (lock) lock->Begin();
        if (e->stream == stream) ++e->usage;
        int otherRate = 0;
        if (aligned && e->stream != nullptr && KeyFrameAligned(e->stream, &otherRate) && otherRate == rate)
            e->flags |= kKeyFrame;
        if (lock) lock->End();
    }
}

void roVideoOutputConsumer::DecrementStreamUsage(moStream* stream) {
    DecrementStreamUsageAfter(stream, -1);
}

void roVideoOutputConsumer::DecrementStreamUsageAfter(moStream* stream, long long atLeast) {
    _ro_oc_entry* leaving = nullptr;
    long long until = -1;
    bool drains = false;
    {
        zAutoCritical hold(m_streamLock);
        for (size_t i = 0; i < m_entries.size(); ++i) {
            _ro_oc_entry* e = m_entries[i];
            if (e->stream != stream) continue;
            zCritical* lock = m_threads.empty() ? nullptr : m_threads[e->threadIndex % m_threads.size()].lock;
            if (lock) lock->Begin();
            const bool last = --e->usage <= 0;
            // A recording keeps every frame up to its stop: the frames already taken
            // (read back, in flight or queued for a writer) still go to the stream, and so do
            // those a busy renderer has yet to read for the moment its output's sound stopped
            // at; they come on the next ticks. A stream another output keeps using gets them
            // anyway, but the output stopping ends only after them. A writer thread cannot wait
            // for its own queue.
            const bool waits = e->usage >= 0 && m_started && tWritingFor != this;
            if (waits) {
                until = std::max(m_newestRead.load(), atLeast);
                drains = last;
                if (drains) {
                    e->drainUntil = until;
                    e->draining = true;
                }
                e->AddRef(); // another stop may take it out of the list meanwhile
                leaving = e;
            } else if (last) {
                m_entries[i] = m_entries.back();
                m_entries.pop_back();
            }
            if (lock) lock->End();
            // Queued frames hold their own references to the entry.
            if (last && !waits) e->Release();
            break;
        }
    }
    if (leaving == nullptr) return;
    // Done once the frames up to the stop were read and handed on, and the writer has no
    // frame of the stream left or has written one from the stop on. The wait ends early only
    // when nothing moves for a while (a writer that hangs), or after a very long drain.
    const auto done = [&](long long flushed, int queued, long long written) {
        return flushed >= until && (queued == 0 || written >= until);
    };
    long long flushed = m_newestFlushed.load(), written = leaving->writtenUntil.load();
    int queued = leaving->queued.load();
    // The ticker completes the reads in flight and the writers empty their queues.
    WaitWhileMoving([&] { return done(flushed, queued, written); },
                    [&] {
                        const long long f = m_newestFlushed.load(), w = leaving->writtenUntil.load();
                        const int q = leaving->queued.load();
                        const bool moved = f != flushed || q != queued || w != written;
                        flushed = f;
                        queued = q;
                        written = w;
                        return moved;
                    },
                    kMostDrainMicros, kStalledDrainMicros);
    {
        zAutoCritical hold(m_streamLock);
        zCritical* lock =
            m_threads.empty() ? nullptr : m_threads[leaving->threadIndex % m_threads.size()].lock;
        if (lock) lock->Begin();
        if (drains) leaving->draining = false;
        // Used again meanwhile, still used by another output, or drained by a later stop: it stays.
        bool erased = false;
        if (leaving->usage <= 0 && !leaving->draining) {
            auto at = std::find(m_entries.begin(), m_entries.end(), leaving);
            erased = at != m_entries.end();
            if (erased) m_entries.erase(at);
        }
        if (lock) lock->End();
        if (erased) leaving->Release();
    }
    leaving->Release();
}

int roVideoOutputConsumer::GetCurrentFrameRate(moStream* stream, float* rate) {
    if (stream == nullptr) return -22;
    // Samples are microseconds apart: pictures a second, and no stream takes more than its rate
    // (a faster stream beside it may have them read more often).
    const int result = m_fps.CalculateFPSForAll(1000000.0f, rate);
    const float most = stream->EncodedFormat().AsFloat(kMoFPS, 0.0f);
    if (result == 0) {
        *rate = std::max(*rate, 0.0f);
        if (most > 0.0f) *rate = std::min(*rate, most);
    }
    return result;
}

int roVideoOutputConsumer::Start(roOutputDevice* device, int bufferSize, int samplesPerBlock, int blockCount,
                                 const zRecord* startRecord) {
    if (device == nullptr) return kErrNoDevice;
    int count = startRecord != nullptr && startRecord->ChildCount() > 0 ? startRecord->ChildCount() : 1;
    count = std::max(1, std::min(count, m_processorCount));
    m_skipped = 0;
    m_repeated = 0;
    release_held_frame();
    m_async = device->IsAsyncReadOutputSupported();
    free_thread_records();
    m_threads.resize(static_cast<size_t>(count));
    for (ThreadRecord& t : m_threads) {
        t.signal = zSignal::Factory();
        t.lock = zCritical::Factory(1);
    }
    spread_streams();
    if (int err = roOutputConsumer::Start(device, bufferSize, samplesPerBlock, blockCount, startRecord))
        return err;
    for (int i = 1; i < count; ++i) {
        zThread* thread = zThread::Factory("video worker thread", new WorkerGlue(this, i),
                                           zThread::kDeleteMain, static_cast<char>(thread_priority()));
        if (thread != nullptr && !thread->Started()) {
            delete thread;
            thread = nullptr;
        }
        m_threads[static_cast<size_t>(i)].thread = thread;
    }
    return 0;
}

int roVideoOutputConsumer::allocate_main_buffer(int blockSize, int, int blockCount) {
    m_frames = std::make_unique<moStreamBufferGroup>();
    if (blockSize <= 0 || blockCount <= 0 ||
        m_frames->CreateBuffers(static_cast<unsigned>(blockCount), static_cast<unsigned>(blockSize), true) !=
            0) {
        m_frames.reset();
        return kErrRingMemory;
    }
    return 0;
}

bool roVideoOutputConsumer::frame_wanted(const _ro_oc_entry* entry, long long time,
                                         long long previous) const {
    if (m_samplesPerBlock != 1 || entry->unitsPerBlock == 0 || entry->factor == 0.0) return true;
    if (time == 0 && previous == -1) return true;
    return FrameIndex(entry, time) != FrameIndex(entry, previous);
}

bool roVideoOutputConsumer::DoesWantToReadOutput(long long consumerTime, const mo_time_rec&) {
    if (m_lastReadTime < 0) return true;
    zAutoCritical hold(m_streamLock);
    for (_ro_oc_entry* e : m_entries)
        if ((e->usage > 0 || (e->draining && consumerTime <= e->drainUntil)) &&
            frame_wanted(e, consumerTime, m_lastReadTime))
            return true;
    return false;
}

roVideoOutputConsumer::StreamRecord* roVideoOutputConsumer::take_record() {
    zAutoCritical hold(m_queueLock);
    if (m_freeRecords.empty()) {
        m_records.push_back(new StreamRecord);
        // Room for every record to come back without allocating.
        m_freeRecords.reserve(m_records.size());
        return m_records.back();
    }
    StreamRecord* r = m_freeRecords.back();
    m_freeRecords.pop_back();
    return r;
}

void roVideoOutputConsumer::give_record(StreamRecord* record) {
    zAutoCritical hold(m_queueLock);
    *record = StreamRecord{};
    m_freeRecords.push_back(record);
}

int roVideoOutputConsumer::ReadOutputAndQueue(long long consumerTime, const mo_time_rec& tick) {
    if (!m_frames) return kErrNotStarted;
    complete_one_async();
    if (!DoesWantToReadOutput(consumerTime, tick)) {
        ++m_skipped;
        m_lastReadTime = consumerTime;
        // No stream wants this moment: with no read in flight, every frame up to it was handed
        // on, and a drain waiting for it need not wait for a frame that will not be read.
        if (m_asyncHead == nullptr && consumerTime > m_newestFlushed.load()) m_newestFlushed = consumerTime;
        return 0;
    }
    // Taken before the read: a change while it reads makes the next tick read again.
    const long long stamp = m_device->ReadableOutputStamp();
    if (m_held != nullptr && stamp >= 0 && stamp == m_heldStamp) {
        // The reads still in flight go first, so that the frames keep their order.
        while (m_asyncHead != nullptr)
            complete_one_async(true);
    }
    if (m_held != nullptr && stamp >= 0 && stamp == m_heldStamp) {
        // The device holds the picture read last: the streams get its buffer again.
        ++m_readCount;
        ++m_repeated;
        m_fps.AddTimeSample(tick.real_time > 0 ? tick.real_time : consumerTime, m_readCount, 0);
        m_newestRead = consumerTime;
        flush_buffer(m_held, consumerTime, m_lastReadTime, true);
        m_newestFlushed = consumerTime;
        m_lastReadTime = consumerTime;
        return 0;
    }
    // A new picture: the last one's buffer may go back to the pool and take it.
    release_held_frame();
    moStreamBuffer* buffer = nullptr;
    if (m_frames->GetBuffer(&buffer, false) != 0) {
        // Writers that are only momentarily behind get another buffer; only
        // when all of them are queued is this frame dropped, and the next
        // frame then fills its slot in every stream.
        if (m_frames->BufferCount() >= kMostFrameBuffers) return m_queued.load() > 0 ? 0 : kErrTooManyBuffers;
        if (m_frames->GetBuffer(&buffer, true) != 0) return kErrNoBuffer;
    }
    ++m_readCount;
    // Pictures read over the clock's real time (its media time, for a clock that tells none): a
    // clock that ticks faster than the streams take frames, or ticks the ticker missed, say
    // nothing of the pictures the outputs receive.
    m_fps.AddTimeSample(tick.real_time > 0 ? tick.real_time : consumerTime, m_readCount, 0);
    int size = 0;
    if (m_async) {
        int token = -1;
        if (m_device->BeginReadOutput(buffer->GetPointer(), m_dataSize, &size, &token) == 0) {
            hold_frame(buffer, stamp);
            StreamRecord* r = take_record();
            r->buffer = buffer;
            r->token = token;
            r->time = consumerTime;
            r->previous = m_lastReadTime;
            (m_asyncTail ? m_asyncTail->next : m_asyncHead) = r;
            m_asyncTail = r;
            m_lastReadTime = consumerTime;
            m_newestRead = consumerTime;
            return 0;
        }
        m_async = false; // refused once: synchronous for the consumer's life
    }
    if (int err = m_device->ReadOutput(buffer->GetPointer(), m_dataSize, &size)) {
        // Nothing was read: no stale frame goes to the streams.
        buffer->ReturnToGroupIfWritingRefCountIsZero();
        return err;
    }
    hold_frame(buffer, stamp);
    m_newestRead = consumerTime;
    flush_buffer(buffer, consumerTime, m_lastReadTime);
    m_newestFlushed = consumerTime;
    m_lastReadTime = consumerTime;
    return 0;
}

void roVideoOutputConsumer::hold_frame(moStreamBuffer* buffer, long long stamp) {
    if (stamp < 0) return;
    buffer->AddWritingRef();
    m_held = buffer;
    m_heldStamp = stamp;
}

void roVideoOutputConsumer::release_held_frame() {
    moStreamBuffer* held = m_held;
    m_held = nullptr;
    m_heldStamp = -1;
    if (held == nullptr) return;
    // A read still going into it keeps it out of the pool until it is done.
    for (StreamRecord* r = m_asyncHead; r != nullptr; r = r->next)
        if (r->buffer == held) {
            r->carriesHold = true;
            return;
        }
    // Back to the pool once no writer holds it any more.
    held->ReleaseWriting();
}

void roVideoOutputConsumer::drop_reads_in_flight() {
    while (StreamRecord* r = m_asyncHead) {
        m_asyncHead = r->next;
        moStreamBuffer* buffer = r->buffer;
        const bool carriesHold = r->carriesHold;
        give_record(r);
        if (carriesHold)
            buffer->ReleaseWriting();
        else if (buffer == m_held)
            release_held_frame(); // nothing was read into it: no repeat of it either
        else
            buffer->ReturnToGroupIfWritingRefCountIsZero();
    }
    m_asyncTail = nullptr;
}

void roVideoOutputConsumer::complete_one_async(bool now) {
    if (m_asyncHead == nullptr) return;
    // Up to the buffer count less one reads stay in flight while reading goes on.
    if (!now && m_async && m_readCount < static_cast<long long>(m_frames->BufferCount()) - 1) return;
    StreamRecord* r = m_asyncHead;
    m_asyncHead = r->next;
    if (m_asyncHead == nullptr) m_asyncTail = nullptr;
    moStreamBuffer* buffer = r->buffer;
    const int token = r->token;
    const long long time = r->time, previous = r->previous;
    const bool carriesHold = r->carriesHold;
    give_record(r);
    if (m_device->CompleteOutput(buffer->GetPointer(), token) == 0)
        flush_buffer(buffer, time, previous);
    else if (buffer == m_held)
        release_held_frame(); // nothing was read: no repeat of it either
    else if (!carriesHold)
        buffer->ReturnToGroupIfWritingRefCountIsZero();
    // The reference of the hold let go while this read was in flight.
    if (carriesHold) buffer->ReleaseWriting();
    m_newestFlushed = time;
}

void roVideoOutputConsumer::flush_buffer(moStreamBuffer* buffer, long long time, long long previous,
                                         bool again) {
    {
        zAutoCritical hold(m_streamLock);
        for (_ro_oc_entry* e : m_entries) {
            const bool open = e->usage > 0 || (e->draining && time <= e->drainUntil);
            if (!open || !frame_wanted(e, time, previous)) continue;
            const bool slotted = m_samplesPerBlock == 1 && e->unitsPerBlock > 0 && e->factor > 0.0;
            long long first = 0, last = 0;
            if (slotted) {
                // Each frame is stamped at its slot, so a stream's times follow its
                // frame count; slots a skipped tick or a dropped frame left empty
                // since the last frame get this one again.
                last = FrameIndex(e, time);
                const long long written = e->lastSampleIndex.load();
                if (written >= 0 && last <= written) continue;
                const bool fill = written >= 0 && last - written <= kMostFilledSlots &&
                                  m_queued.load() < kMostQueuedForFilling;
                first = fill ? written + 1 : last;
                e->lastSampleIndex = last;
            }
            for (long long slot = first; slot <= last; ++slot) {
                StreamRecord* r = take_record();
                r->stream = e->stream;
                r->buffer = buffer;
                r->duration = e->unitsPerBlock;
                r->time =
                    slotted ? slot * e->unitsPerBlock
                            : static_cast<long long>(std::floor(e->factor * static_cast<double>(time) + 0.5));
                r->consumerTime = time;
                r->entry = e;
                e->AddRef();
                ++e->queued;
                buffer->AddWritingRef();
                m_flushing.push_back(r);
            }
        }
        // The frame carries its duration for the streams; the writer threads share it, so it is
        // set here, once, before any of them has it. Streams that want different durations
        // each write a copy that carries their own.
        bool uniform = true;
        for (const StreamRecord* r : m_flushing)
            uniform = uniform && r->duration == m_flushing.front()->duration;
        // A frame handed on again may be with a writer still: it keeps the duration it has, and
        // streams that want another write copies.
        if (!m_flushing.empty() && uniform && again)
            uniform = buffer->GetDurationForData() == m_flushing.front()->duration;
        else if (!m_flushing.empty() && uniform)
            buffer->SetDurationForData(m_flushing.front()->duration);
        for (StreamRecord* r : m_flushing) {
            r->ownCopy = !uniform;
            ThreadRecord& t = m_threads[static_cast<size_t>(r->entry->threadIndex) % m_threads.size()];
            {
                zAutoCritical queue(m_queueLock);
                (t.tail ? t.tail->next : t.head) = r;
                t.tail = r;
                ++m_queued;
            }
            t.signal->Signal();
        }
        m_flushing.clear();
    }
    buffer->ReturnToGroupIfWritingRefCountIsZero();
}

int roVideoOutputConsumer::Main(int, char const**) {
    if (m_threads.empty()) return kErrNoThreads;
    writer_loop(0);
    return 0;
}

void roVideoOutputConsumer::writer_loop(int index) {
    tWritingFor = this;
    roTisk::BeginThreadUsage();
    while (m_started)
        process_one_buffer(index);
    roTisk::EndThreadUsage();
}

void roVideoOutputConsumer::process_one_buffer(int index) {
    if (!m_started) return;
    ThreadRecord& t = m_threads[static_cast<size_t>(index)];
    t.signal->Wait();
    if (!m_started) return;
    StreamRecord* r;
    {
        zAutoCritical queue(m_queueLock);
        r = t.head;
        if (r == nullptr) return;
        t.head = r->next;
        if (t.head == nullptr) t.tail = nullptr;
        --m_queued;
    }
    moStream* stream = r->stream;
    moStreamBuffer* buffer = r->buffer;
    const long long time = r->time, duration = r->duration;
    const bool ownCopy = r->ownCopy;
    const long long consumerTime = r->consumerTime;
    _ro_oc_entry* entry = r->entry;
    give_record(r);
    zAutoCritical hold(t.lock);
    if (entry->usage < 1 && !entry->draining) {
        buffer->ReleaseWriting();
    } else {
        const int flags = static_cast<int>(entry->flags.fetch_and(~kKeyFrame));
        if (int err = write_buffer(stream, buffer, time, duration, ownCopy, entry->errorRecord, flags))
            post_error(err, entry->errorRecord);
    }
    entry->writtenUntil = std::max(entry->writtenUntil.load(), consumerTime);
    --entry->queued;
    entry->Release();
}

int roVideoOutputConsumer::write_buffer(moStream* stream, moStreamBuffer* buffer, long long time,
                                        long long duration, bool ownCopy, zRecord& errorRecord, int flags) {
    if (!m_started) {
        buffer->ReleaseWriting();
        return -1;
    }
    moStreamBuffer* out = nullptr;
    if (int err = do_transform(buffer, stream->DisplayFormat(), stream, ownCopy, &out)) return err;
    // Only a copy is this thread's own; the shared frame got its duration when it was queued.
    if (out != buffer) out->SetDurationForData(duration);
    return stream->WriteSample(*out, time, errorRecord, flags);
}

roVideoOutputConsumer::OutputStyle* roVideoOutputConsumer::style_for(const moMediaRecord& display) {
    const int colour = display.ColourSpace() != 0 ? display.ColourSpace() : m_format.ColourSpace();
    const int rowBytes = display.BytesPerRow() != 0
                             ? display.BytesPerRow()
                             : moColourSpace::BytesPerRow(display.Width(), colour, true);
    zAutoCritical hold(m_styleLock);
    for (auto& s : m_styles)
        if (s->format.Width() == display.Width() && s->format.Height() == display.Height() &&
            s->format.BytesPerRow() == rowBytes)
            return s.get();
    const long long size = static_cast<long long>(rowBytes) * display.Height();
    if (display.Width() <= 0 || display.Height() <= 0 || rowBytes <= 0 || size > 0x7FFFFFFF) return nullptr;
    auto style = std::make_unique<OutputStyle>();
    style->format = display;
    style->format.SetInt32(kMoColourSpace, colour);
    style->format.SetInt32(kMoBytesPerRow, rowBytes);
    if (style->group.CreateBuffers(1, static_cast<unsigned>(size), false) != 0) return nullptr;
    m_styles.push_back(std::move(style));
    return m_styles.back().get();
}

int roVideoOutputConsumer::do_transform(moStreamBuffer* buffer, const moMediaRecord& display,
                                        moStream* stream, bool ownCopy, moStreamBuffer** out) {
    const bool sameSize = display.MediaType() == static_cast<int>(kMoVideo) &&
                          display.Width() == m_format.Width() && display.Height() == m_format.Height();
    int inFlight = 0;
    bool keeps = false;
    const bool copy =
        !sameSize || ownCopy ||
        (m_blockCount >= 2 && stream->GetInFlightWriteBufferCount(&inFlight, &keeps) == 0 && keeps);
    if (!copy) {
        *out = buffer;
        return 0;
    }
    OutputStyle* style = style_for(display);
    if (style == nullptr) {
        buffer->ReleaseWriting();
        return kErrNoStyle;
    }
    zAutoCritical hold(style->lock);
    moStreamBuffer* target = nullptr;
    if (style->group.GetBuffer(&target, true) != 0) {
        buffer->ReleaseWriting();
        return kErrNoStyle;
    }
    target->AddWritingRef();
    int result = 0;
    if (sameSize)
        pkCopyBlock(static_cast<const uint8_t*>(buffer->GetPointer()),
                    static_cast<uint8_t*>(target->GetPointer()),
                    std::min<size_t>(static_cast<size_t>(m_dataSize), target->GetDataSize()));
    else
        result = style->ops->ScaleFormat(buffer->GetPointer(), m_format, target->GetPointer(), style->format);
    buffer->ReleaseWriting();
    if (result != 0) {
        target->ReleaseWriting();
        return result;
    }
    *out = target;
    return 0;
}

void roVideoOutputConsumer::unblock_ready() {
    for (ThreadRecord& t : m_threads)
        t.signal->Signal();
}

int roVideoOutputConsumer::StopAndShutdown(bool drain) {
    const int result = roOutputConsumer::StopAndShutdown(drain);
    for (ThreadRecord& t : m_threads) {
        if (t.thread == nullptr) continue;
        t.thread->WaitForExit();
        delete t.thread;
        t.thread = nullptr;
    }
    // Reads in flight go into this run's buffers, which the next start makes anew; the device
    // forgets them with its read-back resources.
    drop_reads_in_flight();
    if (m_device != nullptr) m_device->FreeTransformOutputResources();
    return result;
}
