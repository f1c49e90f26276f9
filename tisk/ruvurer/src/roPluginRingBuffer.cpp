#include "roPluginRingBuffer.h"

#include "zAutoCritical.h"
#include "zCritical.h"
#include "zString.h"
#include "zTime.h"

#include <cstring>

roPluginRingBuffer::roPluginRingBuffer(unsigned size, bool zeroFill)
    : m_lock(zCritical::Factory(1)), m_storage(new unsigned char[size ? size : 1]), m_size(size) {
    if (zeroFill) std::memset(m_storage, 0, size);
}

roPluginRingBuffer::~roPluginRingBuffer() {
    {
        zAutoCritical hold(m_lock);
        m_available = m_writePosition = m_readPosition = 0;
        delete[] m_storage;
        m_storage = nullptr;
    }
    delete m_lock;
}

void roPluginRingBuffer::MakeEmpty() {
    zAutoCritical hold(m_lock);
    m_available = m_writePosition = m_readPosition = 0;
}

unsigned roPluginRingBuffer::Write(const void* source, unsigned n) {
    zAutoCritical hold(m_lock);
    const unsigned count = n < m_size - m_available ? n : m_size - m_available;
    if (count > 0 && source) {
        const auto* bytes = static_cast<const unsigned char*>(source);
        const unsigned toEnd = m_size - m_writePosition;
        if (count < toEnd) {
            std::memcpy(m_storage + m_writePosition, bytes, count);
        } else {
            std::memcpy(m_storage + m_writePosition, bytes, toEnd);
            std::memcpy(m_storage, bytes + toEnd, count - toEnd);
        }
        m_writePosition =
            static_cast<unsigned>((static_cast<unsigned long long>(m_writePosition) + count) % m_size);
        m_available += count;
    }
    __atomic_store_n(&m_lastWriteTime, zTime::MicroNow(), __ATOMIC_RELAXED);
    return source ? count : 0;
}

unsigned roPluginRingBuffer::Read(void* destination, unsigned n) {
    if (!destination || n == 0) return 0;
    zAutoCritical hold(m_lock);
    const unsigned count = n < m_available ? n : m_available;
    if (count == 0) return 0;
    auto* bytes = static_cast<unsigned char*>(destination);
    // A read position equal to the size reads from the start.
    const unsigned start = m_readPosition >= m_size ? 0 : m_readPosition;
    const unsigned toEnd = m_size - start;
    if (count <= toEnd) {
        std::memcpy(bytes, m_storage + start, count);
    } else {
        std::memcpy(bytes, m_storage + start, toEnd);
        std::memcpy(bytes + toEnd, m_storage, count - toEnd);
    }
    return count;
}

unsigned roPluginRingBuffer::ReadAndSeek(void* destination, unsigned n) {
    zAutoCritical hold(m_lock);
    const unsigned count = Read(destination, n);
    if (count) seek_relative(count);
    return count;
}

bool roPluginRingBuffer::seek_relative(long long delta) {
    const long long available = static_cast<long long>(m_available) - delta;
    // Forward past the data (negative) or back past the free room (above the size).
    if (available < 0 || available > m_size) return false;
    long long position = static_cast<long long>(m_readPosition) + delta;
    if (position < 0)
        position += m_size;
    else if (position > m_size)
        position %= m_size;
    m_readPosition = static_cast<unsigned>(position);
    m_available = static_cast<unsigned>(available);
    return true;
}

bool roPluginRingBuffer::SeekRelative(long long delta) {
    zAutoCritical hold(m_lock);
    return seek_relative(delta);
}

void roPluginRingBuffer::Seek(unsigned position) {
    zAutoCritical hold(m_lock);
    m_readPosition = m_size ? position % m_size : 0;
    if (m_writePosition == m_readPosition)
        m_available = 0;
    else if (m_writePosition > m_readPosition)
        m_available = m_writePosition - m_readPosition;
    else
        m_available = m_writePosition + m_size - m_readPosition;
}

bool roPluginRingBuffer::SeekBackwardsRelativeToWritePosition(unsigned n) {
    zAutoCritical hold(m_lock);
    m_readPosition = m_writePosition;
    m_available = 0;
    return seek_relative(-static_cast<long long>(n));
}

unsigned roPluginRingBuffer::AvailableData() {
    zAutoCritical hold(m_lock);
    return m_available;
}

unsigned roPluginRingBuffer::AvailableSpace() {
    zAutoCritical hold(m_lock);
    return m_size - m_available;
}

unsigned roPluginRingBuffer::CurrentReadPosition() {
    zAutoCritical hold(m_lock);
    return m_readPosition;
}

unsigned roPluginRingBuffer::CurrentWritePosition() {
    zAutoCritical hold(m_lock);
    return m_writePosition;
}

long long roPluginRingBuffer::ElapseTimeSinceLastWrite() const {
    const long long last = __atomic_load_n(&m_lastWriteTime, __ATOMIC_RELAXED);
    return last == 0 ? -1 : zTime::MicroNow() - last;
}

void roPluginRingBuffer::Print(const char*) const {}

roPluginRingBuffer& roPluginRingBuffer::operator<<(const zString& value) {
    Write(value.Str(), value.Length());
    return *this;
}

roPluginRingBuffer& roPluginRingBuffer::operator>>(zString& value) {
    value.Clear();
    zAutoCritical hold(m_lock);
    char c = 0;
    while (Read(&c, 1) == 1 && c != 0) {
        value.AddToEnd(&c, 1);
        seek_relative(1);
    }
    return *this;
}
