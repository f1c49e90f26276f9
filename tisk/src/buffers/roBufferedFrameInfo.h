#pragma once

class roBuffer2;

// One queued video frame or audio block of a buffered source. Times are
// microseconds. A record that owns its buffer releases it on deletion; only
// such records are ever given out to the render engine.
class roBufferedFrameInfo {
public:
    // Takes over the caller's reference on buffer (null: none yet).
    explicit roBufferedFrameInfo(roBuffer2* buffer = nullptr, bool ownsBuffer = true);
    virtual ~roBufferedFrameInfo();
    roBufferedFrameInfo(const roBufferedFrameInfo&) = delete;
    roBufferedFrameInfo& operator=(const roBufferedFrameInfo&) = delete;

    // Takes over the caller's reference; an owned previous buffer is released.
    virtual void SetSampleBuffer(roBuffer2* buffer);
    // No reference added.
    virtual roBuffer2* GetSampleBuffer() const;
    virtual void SetRelativeTimeStamp(long long time);
    virtual long long GetRelativeTimeStamp() const;

    // Audio: bytes of the buffer already given out; -1 until the first use.
    long long m_consumedBytes = -1;
    bool m_ownsBuffer;
    // Source timestamp minus the stream's first timestamp; 0 while unsynchronised.
    long long m_relativeTimeStamp = -1;
    // As the source delivered it.
    long long m_sourceTimeStamp = -1;
    // Master-clock time at which the frame is due; -1 until converted.
    long long m_systemTime = -1;

private:
    roBuffer2* m_sampleBuffer;
};
