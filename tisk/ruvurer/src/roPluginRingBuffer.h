#pragma once

class zCritical;
class zString;

// A fixed-size byte ring between the thread that produces a plug-in's data and
// the render thread that reads it. Reading does not consume: the reader seeks
// the read position to where it wants to read and reads from there. Every
// operation takes the ring's own lock, so a producer and a reader interleave
// at operation boundaries; a seek followed by a read is not atomic.
class roPluginRingBuffer {
public:
    roPluginRingBuffer(unsigned size, bool zeroFill);
    ~roPluginRingBuffer();
    roPluginRingBuffer(const roPluginRingBuffer&) = delete;
    roPluginRingBuffer& operator=(const roPluginRingBuffer&) = delete;

    void MakeEmpty();
    // Keeps what fits (AvailableSpace) and stamps the write time, also when
    // nothing fitted: the number of bytes written.
    unsigned Write(const void* source, unsigned n);
    // Copies up to n bytes from the read position without moving it.
    unsigned Read(void* destination, unsigned n);
    unsigned ReadAndSeek(void* destination, unsigned n);
    // Moves the read position (positive forward); false and no change when
    // that would pass the data forward or the free room backward.
    bool SeekRelative(long long delta);
    // Everything from the position to the write position becomes the data.
    void Seek(unsigned position);
    // The last n bytes written become the data; false (and an empty ring)
    // when n exceeds the size.
    bool SeekBackwardsRelativeToWritePosition(unsigned n);

    unsigned AvailableData();
    unsigned AvailableSpace();
    unsigned CurrentReadPosition();
    unsigned CurrentWritePosition();
    // Microseconds since the last Write, -1 before the first.
    long long ElapseTimeSinceLastWrite() const;
    void Print(const char* text) const;

    // Fixed-size values in host (little-endian) byte order.
    roPluginRingBuffer& operator<<(char value) { return put(&value, sizeof value); }
    roPluginRingBuffer& operator<<(unsigned char value) { return put(&value, sizeof value); }
    roPluginRingBuffer& operator<<(short value) { return put(&value, sizeof value); }
    roPluginRingBuffer& operator<<(unsigned short value) { return put(&value, sizeof value); }
    roPluginRingBuffer& operator<<(int value) { return put(&value, sizeof value); }
    roPluginRingBuffer& operator<<(unsigned int value) { return put(&value, sizeof value); }
    roPluginRingBuffer& operator<<(long long value) { return put(&value, sizeof value); }
    roPluginRingBuffer& operator<<(unsigned long long value) { return put(&value, sizeof value); }
    // The string's bytes, without a terminator.
    roPluginRingBuffer& operator<<(const zString& value);
    roPluginRingBuffer& operator>>(char& value) { return get(&value, sizeof value); }
    roPluginRingBuffer& operator>>(unsigned char& value) { return get(&value, sizeof value); }
    roPluginRingBuffer& operator>>(short& value) { return get(&value, sizeof value); }
    roPluginRingBuffer& operator>>(unsigned short& value) { return get(&value, sizeof value); }
    roPluginRingBuffer& operator>>(int& value) { return get(&value, sizeof value); }
    roPluginRingBuffer& operator>>(unsigned int& value) { return get(&value, sizeof value); }
    roPluginRingBuffer& operator>>(long long& value) { return get(&value, sizeof value); }
    roPluginRingBuffer& operator>>(unsigned long long& value) { return get(&value, sizeof value); }
    // Bytes up to a zero byte (left unread) or the end of the data.
    roPluginRingBuffer& operator>>(zString& value);

private:
    roPluginRingBuffer& put(const void* value, unsigned n) {
        Write(value, n);
        return *this;
    }
    roPluginRingBuffer& get(void* value, unsigned n) {
        ReadAndSeek(value, n);
        return *this;
    }
    bool seek_relative(long long delta);

    zCritical* m_lock;
    unsigned m_available = 0;
    unsigned char* m_storage;
    unsigned m_size;
    unsigned m_writePosition = 0;
    unsigned m_readPosition = 0;
    long long m_lastWriteTime = 0;
};
