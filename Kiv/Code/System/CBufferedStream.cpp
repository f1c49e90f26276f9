#include "CBufferedStream.h"

#include "CList.h"
#include "CStreamBuffer.h"
#include "Console.h"
#include "Result.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace Orvelle::Kiv {

namespace {

constexpr uint32_t kTypeBufferedStream = FourCharCode("bfst");

} // namespace

// The buffer list with the walks the buffered stream needs, done on the nodes
// so that a lookup neither counts references nor disturbs the list's cursor.
class CBufferedStream::CBufferList : public CList<CStreamBuffer> {
public:
    CStreamBuffer* Find(int64_t p, int& index) const {
        index = 0;
        for (CNode* node = GetHead(); node != nullptr; node = node->next, ++index) {
            if (node->element->Holds(p)) return node->element;
        }
        return nullptr;
    }

    CStreamBuffer* At(int index) const {
        if (index < 0) return nullptr;
        CNode* node = GetHead();
        while (node != nullptr && index-- > 0)
            node = node->next;
        return node != nullptr ? node->element : nullptr;
    }

    // Moves the element at index to the front; the others keep their order.
    // Elements move between nodes, so no reference changes hands.
    void MoveToFront(int index) {
        if (index <= 0) return;
        CNode* head = GetHead();
        CStreamBuffer* carried = head->element;
        CNode* node = head->next;
        for (int i = 1; node != nullptr && i <= index; ++i, node = node->next)
            std::swap(carried, node->element);
        head->element = carried;
    }

    // Writes back every buffer, least recently used first, each with the
    // dirty buffers that continue its bytes in the stream; the first error ends it.
    int FinalizeAll(CStream* stream, bool spans) const {
        std::vector<CStreamBuffer*> order;
        for (CNode* node = GetHead(); node != nullptr; node = node->next)
            order.push_back(node->element);
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
            const int result = WriteBackRun(stream, *it, spans);
            if (result < 0) return result;
        }
        return RESULT_OK;
    }

    // Writes back the buffer together with the dirty buffers whose bytes go
    // on from its own, before or after, in one gathered write: a sequential
    // writer's blocks reach the inner stream in runs rather than a block at a
    // time. A short write is carried on; on failure every buffer of the run
    // stays dirty (what did go out is written again then: the same bytes).
    static constexpr int64_t kLongestRun = 128 * 1024;

    int WriteBackRun(CStream* stream, CStreamBuffer* buffer, bool spans) const {
        if (!buffer->IsDirty() || buffer->GetStart() < 0) return buffer->Finalize(stream, spans);
        std::vector<CStreamBuffer*> run{buffer};
        auto span = [spans](const CStreamBuffer* b, int64_t& from, int64_t& to) {
            int offset = 0, count = 0;
            b->GetWriteBack(spans, offset, count);
            from = b->GetStart() + offset;
            to = from + count;
            return count > 0;
        };
        int64_t first = 0, last = 0;
        span(buffer, first, last);
        for (bool grew = true; grew;) {
            grew = false;
            for (CNode* node = GetHead(); node != nullptr; node = node->next) {
                CStreamBuffer* other = node->element;
                int64_t from = 0, to = 0;
                if (other == buffer || other->GetStart() < 0 || !span(other, from, to)) continue;
                // A run stays short enough that a writer waiting for the stream is not held up
                // by a long write.
                if (last - first + (to - from) > kLongestRun) continue;
                if (from == last) {
                    run.push_back(other);
                    last = to;
                    grew = true;
                } else if (to == first) {
                    run.insert(run.begin(), other);
                    first = from;
                    grew = true;
                }
            }
        }
        if (run.size() == 1) return buffer->Finalize(stream, spans);
        if (stream == nullptr || !stream->CanSeek()) return RESULT_BAD_ORDER_ERROR;
        std::vector<const unsigned char*> parts;
        std::vector<int> counts;
        for (const CStreamBuffer* b : run) {
            int offset = 0, count = 0;
            b->GetWriteBack(spans, offset, count);
            parts.push_back(b->GetMemory() + offset);
            counts.push_back(count);
        }
        int result = stream->Seek(first, CStream::Begin, nullptr);
        if (result < 0) return result;
        for (size_t at = 0; at < parts.size();) {
            result = stream->WriteGathered(parts.data() + at, counts.data() + at,
                                           static_cast<int>(parts.size() - at));
            if (result < 0) return result;
            if (result == 0) return RESULT_IO_ERROR;
            // Past the parts taken whole, into the one taken in part.
            while (at < parts.size() && result >= counts[at]) {
                result -= counts[at];
                ++at;
            }
            if (at < parts.size()) {
                parts[at] += result;
                counts[at] -= result;
            }
        }
        for (CStreamBuffer* b : run)
            b->SetWrittenBack();
        return static_cast<int>(last - first);
    }

    // Writes back dirty buffers whose bytes fall in [p, p + count), so that a
    // read that bypasses the buffers finds them in the inner stream; answers
    // how many were written.
    int FinalizeOverlapping(CStream* stream, int64_t p, int64_t count, bool spans) const {
        int written = 0;
        for (CNode* node = GetHead(); node != nullptr; node = node->next) {
            CStreamBuffer* buffer = node->element;
            if (!buffer->IsDirty() || buffer->GetStart() >= p + count ||
                buffer->GetStart() + buffer->GetValid() <= p)
                continue;
            const int result = buffer->Finalize(stream, spans);
            if (result < 0) return result;
            ++written;
        }
        return written;
    }
};

CBufferedStream::CBufferedStream(CStream* inner, int bufferSize, int bufferCount)
    : CStream(kTypeBufferedStream), stream(AddReference(inner)), bufferSize(std::max(bufferSize, 0)),
      buffers(new CBufferList()) {
    if (this->bufferSize > 0 && bufferCount > 0) {
        const int made = CStreamBuffer::CreateMany(this->bufferSize, bufferCount, buffers);
        if (made < bufferCount)
            Console::SystemLog(1,
                               "CBufferedStream::CBufferedStream: memory for %d of %d buffers of %d bytes\n",
                               made, bufferCount, this->bufferSize);
    }
    length = stream != nullptr ? std::max<int64_t>(stream->GetLength(), 0) : 0;
}

void CBufferedStream::RaiseLength(int64_t value) {
    int64_t known = length.load(std::memory_order_relaxed);
    while (known < value && !length.compare_exchange_weak(known, value, std::memory_order_relaxed)) {
    }
}

CBufferedStream::~CBufferedStream() {
    Close();
    ReleaseReference(buffers);
}

int CBufferedStream::Enter() {
    return stream != nullptr ? stream->Enter() : RESULT_NULL_POINTER;
}
bool CBufferedStream::TryEnter() {
    return stream != nullptr && stream->TryEnter();
}
bool CBufferedStream::Wait() {
    return stream != nullptr && stream->Wait();
}
bool CBufferedStream::Wait(int milliseconds) {
    return stream != nullptr && stream->Wait(milliseconds);
}
int CBufferedStream::Notify() {
    return stream != nullptr ? stream->Notify() : RESULT_NULL_POINTER;
}
int CBufferedStream::NotifyAll() {
    return stream != nullptr ? stream->NotifyAll() : RESULT_NULL_POINTER;
}
int CBufferedStream::Exit() {
    return stream != nullptr ? stream->Exit() : RESULT_NULL_POINTER;
}

int CBufferedStream::Control(uint32_t code, int size, unsigned char* data) {
    innerPosition = -1;
    if (stream == nullptr) return RESULT_BAD_ORDER_ERROR;
    if (code == ControlWriteSpans) {
        if (size != 1) return RESULT_ERROR;
        if (data == nullptr) return RESULT_ARGUMENT_NULL;
        writeSpans = *data != 0;
        return RESULT_OK;
    }
    if (code != ControlWriteBack) return stream->Control(code, size, data);
    if (size != 0) return RESULT_ERROR;
    return stream->CanWrite() ? buffers->FinalizeAll(stream, writeSpans) : RESULT_OK;
}

bool CBufferedStream::CanRead() {
    return stream != nullptr && stream->CanRead();
}
bool CBufferedStream::CanSeek() {
    return stream != nullptr && stream->CanSeek();
}
bool CBufferedStream::CanWrite() {
    return stream != nullptr && stream->CanWrite();
}

int CBufferedStream::GetBufferCount() const {
    return buffers != nullptr ? buffers->GetCount() : 0;
}

CStreamBuffer* CBufferedStream::GetBufferAt(int index) const {
    return buffers != nullptr ? buffers->At(index) : nullptr;
}

int CBufferedStream::DirectReadSize() const {
    // From 64 KiB on, a second copy costs more than the inner reads it saves.
    constexpr int kDirectReadSize = 64 * 1024;
    return std::min(bufferSize, kDirectReadSize);
}

int CBufferedStream::Acquire(int64_t p, CStreamBuffer*& buffer, int index, bool writing) {
    if (buffer == nullptr) {
        innerPosition = -1;
        // A reader going on right after the block it just used refills the
        // buffer it used before that one: the two alternate, so their memory
        // stays in the processor's cache (where the least recently used of
        // sixteen is long gone) and the block just left can still be stepped
        // back into. Otherwise the least recently used buffer makes room.
        const CStreamBuffer* recent = buffers->At(0);
        const int previous = buffers->GetCount() > 1 ? 1 : 0;
        const bool sequential = recent->GetValid() > 0 && recent->GetStart() + recent->GetValid() == p &&
                                !buffers->At(previous)->IsDirty();
        index = sequential ? previous : buffers->GetCount() - 1;
        buffer = buffers->At(index);
        int result = buffers->WriteBackRun(stream, buffer, writeSpans);
        if (result < 0) return result;
        // A stream that cannot read still goes to the inner stream, to be refused there.
        if (writing && p % buffer->GetCapacity() == 0 && p >= stream->GetLength() && stream->CanRead())
            buffer->InitializeEmpty(p);
        else
            result = buffer->Initialize(stream, p);
        if (result < 0) return result;
    }
    buffers->MoveToFront(index);
    return RESULT_OK;
}

int CBufferedStream::Read(unsigned char* data, int count) {
    if (stream == nullptr || !stream->CanRead()) return RESULT_BAD_ORDER_ERROR;
    if (position < 0) return RESULT_END_OF_STREAM;
    if (count < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    if (count > 0 && data == nullptr) return RESULT_ARGUMENT_NULL;
    const bool unbuffered = buffers->GetCount() == 0;
    int total = 0;
    while (total < count) {
        const int64_t p = position + total;
        const int wanted = count - total;
        int index = 0;
        CStreamBuffer* buffer = unbuffered ? nullptr : buffers->Find(p, index);
        if (buffer != nullptr && !buffer->IsDirty() && p - buffer->GetStart() >= buffer->GetValid() &&
            stream->GetAvailableLength() > buffer->GetStart() + buffer->GetValid()) {
            // The block was read when the file ended inside it, and another
            // writer has added to it since: it is read again.
            innerPosition = -1;
            const int result = buffer->Initialize(stream, p);
            if (result < 0) return result;
        }
        int n;
        if (buffer == nullptr && (unbuffered || wanted >= DirectReadSize())) {
            // Bulk data is not copied twice: it goes straight to the caller.
            // Smaller reads are copied into a buffer, then out of it, which
            // pays where it saves many small reads of the inner stream.
            int result = buffers->FinalizeOverlapping(stream, p, wanted, writeSpans);
            if (result != 0) innerPosition = -1;
            // A sequential reader finds the inner stream where its last read ended.
            if (result >= 0 && innerPosition != p) result = stream->Seek(p, Begin, nullptr);
            if (result < 0) {
                innerPosition = -1;
                return result;
            }
            n = stream->Read(data + total, wanted);
            innerPosition = n > 0 ? p + n : -1;
            if (n < 0) return n;
            // The dirty buffers in reach went back first, so what the inner stream lacks
            // below the known length is a gap left by a write further on.
            if (n == 0) n = FillGap(p, data + total, wanted);
        } else {
            const int result = Acquire(p, buffer, index);
            if (result < 0) return result;
            n = buffer->Read(p, data + total, wanted);
            if (n == 0 && p < GetLength()) {
                // Past the block's valid bytes but inside what this stream knows it holds: a
                // write further on has left a gap there (the inner stream ends before it).
                const int64_t blockEnd = buffer->GetStart() + buffer->GetCapacity();
                n = buffer->IsDirty() ? ReadInner(p, data + total,
                                                  static_cast<int>(std::min<int64_t>(wanted, blockEnd - p)))
                                      : 0;
                if (n < 0) return n;
                if (n == 0)
                    n = FillGap(p, data + total, static_cast<int>(std::min<int64_t>(wanted, blockEnd - p)));
            }
        }
        total += n;
        if (n == 0) break;
    }
    position += total;
    // Only bytes that came raise the length: a read of nothing past the end proves no data there.
    if (total > 0) RaiseLength(position);
    return total;
}

int CBufferedStream::ReadInner(int64_t p, unsigned char* data, int count) {
    // Another writer may have put bytes after a dirty block's own: the block writes back
    // only its valid bytes, so those stay and are read where they are.
    innerPosition = -1;
    if (count <= 0 || stream->GetAvailableLength() <= p) return 0;
    const int result = stream->Seek(p, Begin, nullptr);
    if (result < 0) return result;
    return stream->Read(data, count);
}

int CBufferedStream::FillGap(int64_t p, unsigned char* data, int count) const {
    const int n = static_cast<int>(std::clamp<int64_t>(length.load(std::memory_order_relaxed) - p, 0, count));
    if (n > 0) memset(data, 0, static_cast<size_t>(n));
    return n;
}

int CBufferedStream::Write(const unsigned char* data, int count) {
    innerPosition = -1;
    if (stream == nullptr || !stream->CanWrite()) return RESULT_BAD_ORDER_ERROR;
    if (position < 0) return RESULT_END_OF_STREAM;
    if (count < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    if (count > 0 && data == nullptr) return RESULT_ARGUMENT_NULL;
    const bool unbuffered = buffers->GetCount() == 0;
    if (!unbuffered && count > 0) {
        // The common write: a few bytes more of the block written last.
        CStreamBuffer* front = buffers->At(0);
        if (front->Holds(position) && position - front->GetStart() <= front->GetCapacity() - count) {
            const int n = front->Write(position, data, count);
            position += n;
            RaiseLength(position);
            return n;
        }
    }
    int total = 0;
    while (total < count) {
        const int64_t p = position + total;
        int n;
        if (unbuffered) {
            const int result = stream->Seek(p, Begin, nullptr);
            if (result < 0) return result;
            n = stream->Write(data + total, count - total);
            if (n < 0) return n;
        } else {
            int index = 0;
            CStreamBuffer* buffer = buffers->Find(p, index);
            const int result = Acquire(p, buffer, index, true);
            if (result < 0) return result;
            n = buffer->Write(p, data + total, count - total);
        }
        total += n;
        if (n == 0) break;
    }
    position += total;
    RaiseLength(position);
    return total;
}

int64_t CBufferedStream::GetAvailableLength() {
    if (stream == nullptr) return GetLength();
    innerPosition = -1;
    RaiseLength(stream->GetAvailableLength());
    return GetLength();
}

int CBufferedStream::Seek(int64_t offset, SeekOrigin origin, int64_t* newPosition) {
    if (stream == nullptr) return RESULT_BAD_ORDER_ERROR;
    int64_t target;
    const int result = SeekTarget(position, GetLength(), offset, origin, target);
    if (result < 0) return result;
    position = target;
    if (newPosition != nullptr) *newPosition = position;
    return RESULT_OK;
}

int CBufferedStream::Flush() {
    innerPosition = -1;
    if (stream == nullptr) return RESULT_BAD_ORDER_ERROR;
    if (!stream->CanWrite()) return RESULT_OK;
    const int result = buffers->FinalizeAll(stream, writeSpans);
    if (result < 0) return result;
    return stream->Flush();
}

int CBufferedStream::Close() {
    innerPosition = -1;
    if (stream == nullptr) return RESULT_OK;
    const int flushed = Flush();
    const int closed = stream->Close();
    CStream* inner = stream;
    stream = nullptr;
    inner->Release();
    CBufferList* list = buffers;
    buffers = nullptr;
    list->Release();
    // A failed write-back means lost data: the caller hears of it.
    if (flushed < 0) return flushed;
    return closed < 0 ? closed : RESULT_OK;
}

} // namespace Orvelle::Kiv
