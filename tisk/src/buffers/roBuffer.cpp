#include "roBuffer.h"

#include "roUtils.h"
#include "zIDGenerator.h"
#include "zTime.h"

#include <cstring>

roBuffer::roBuffer() : m_uniqueID(static_cast<int>(zIDGenerator::Generate('b'))) {}

roBuffer::~roBuffer() = default;

unsigned char* roBuffer::Lock() {
    ++m_changeCount;
    return m_storage.Data();
}

void roBuffer::Unlock() {}

void roBuffer::SetContentStamp(unsigned stamp) {
    const unsigned long long at = static_cast<unsigned>(m_changeCount.load());
    m_contentStamp.store(at << 32 | stamp);
}

unsigned roBuffer::ContentStamp() const {
    const unsigned long long word = m_contentStamp.load();
    const unsigned stamp = static_cast<unsigned>(word);
    if (stamp == 0 || static_cast<unsigned>(word >> 32) != static_cast<unsigned>(m_changeCount.load()))
        return 0;
    return stamp;
}

unsigned roBuffer::NewContentStamp() {
    static std::atomic<unsigned> stamps{0};
    unsigned stamp = ++stamps;
    while (stamp == 0)
        stamp = ++stamps;
    return stamp;
}

unsigned char* roBuffer::LockForReading() {
    return Lock();
}

void roBuffer::UnlockForReading() {
    Unlock();
}

void roBuffer::Commit() {}

void roBuffer::UnloadCommittedBuffer() {}

bool roBuffer::DoesBufferContainData() {
    return false;
}

unsigned char* roBuffer::LockBuffer(int) {
    return Lock();
}

void roBuffer::UnlockBuffer(int) {
    Unlock();
}

void roBuffer::CommitBuffer(int) {
    Commit();
}

bool roBuffer::HasCommitFinished(int) {
    return true;
}

bool roBuffer::CanUseFormat(const moMediaRecord& format, unsigned size) {
    if (AllocatedSize() != size) return false;
    if (static_cast<unsigned>(format.MediaType()) != kMoAudio) return true;
    return format.BitsPerSample() == BitsPerSample() && format.Channels() == Channels() &&
           format.SampleRate() == SampleRate();
}

void roBuffer::Clear() {
    unsigned char* bytes = Lock();
    if (bytes) std::memset(bytes, 0, AllocatedSize());
    Unlock();
}

int roBuffer::MarkBufferInUse() {
    const int before = m_inUseMarks++;
    m_adoptionCount = 0;
    m_inUseTime = zTime::MicroNow();
    return before;
}

int roBuffer::UnmarkBufferInUse() {
    const int before = m_inUseMarks;
    // More returns than marks would leave a buffer that counts as idle while
    // someone still draws into it.
    if (m_inUseMarks > 0) --m_inUseMarks;
    return before;
}

void roBuffer::SetBufferIsUpsideDown(bool upsideDown) {
    m_upsideDown = upsideDown;
}

unsigned roBuffer::AllocatedSize() {
    return m_storage.Size();
}

int roBuffer::QueryInterface(const char* name, void** out) {
    return Concrete_QueryInterface(name, out);
}

int roBuffer::AddRef() {
    return Concrete_AddRef();
}

int roBuffer::Release() {
    return Concrete_Release();
}

bool roBuffer::IsCommitted() {
    return false;
}

bool roBuffer::allocate_buffer(const moMediaRecord& format, int sampleCount, int) {
    Copy(format, true, true);
    m_sampleCount = sampleCount;
    const int size = roUtils::CalculateBufferSize(format, sampleCount);
    return allocate_system_memory(size);
}

void roBuffer::resize_buffer(const moMediaRecord&, int) {}

void roBuffer::buffer_up_for_adoption() {
    ++m_adoptionCount;
    m_sourceStamp = 0;
}

bool roBuffer::allocate_system_memory(int size) {
    if (size < 0) return false;
    return m_storage.ResizeTo(static_cast<unsigned>(size)) == 0;
}
