#pragma once

#include "CObject.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CByteArray;
class CMemoryStream;

// Writes interleaved PCM sample by sample, whatever the width and byte order:
// the top bytes of a signed 32-bit sample left-justified to full scale, or a
// float in [-1, 1] scaled by 2^31 and clamped. The writer fills the first
// length bytes of its buffer; a write that does not fit in them fails with
// RESULT_END_OF_STREAM and writes nothing.
class CAudioWriter : public CObject {
public:
    // A writer over a new zeroed buffer of frames x channels samples, or
    // null for a format without a writer, fewer than one channel or a size
    // that cannot be held.
    static CAudioWriter* GetWriter(unsigned format, int channels, int frames);
    // A writer over the caller's buffer; null as above or for a length outside the buffer.
    static CAudioWriter* GetWriter(unsigned format, int channels, CByteArray* buffer);
    static CAudioWriter* GetWriter(unsigned format, int channels, CByteArray* buffer, int length);

    ~CAudioWriter() override;

    virtual int GetSampleSize() const = 0;
    virtual int GetSamples() const;
    virtual int GetChannels() const;
    virtual int Seek(int n);
    virtual int Skip(int n);
    virtual int WriteInt32(int sample) = 0;
    // x scaled by 2^31 in single precision: 2^31 and above give 0x7FFFFFFF,
    // below -2^31 (and NaN) 0x80000000, anything else is truncated toward zero.
    virtual int WriteFloat(float x);

    // The buffer with a reference for the caller.
    CByteArray* GetBuffer() const;
    int GetLength() const { return length; }
    int GetPosition() const;

protected:
    CAudioWriter(uint32_t typeId, int channels, CByteArray* buffer, int length);

    // Exactly count bytes at the position, or RESULT_END_OF_STREAM writing nothing.
    int Put(const unsigned char* bytes, int count);
    int SeekBytes(int64_t offset);
    // The top Size bytes of the sample in the byte order.
    template <int Size, bool BigEndian> int WriteSample(int sample);

private:
    int channels;
    CByteArray* buffer;
    int length;
    CMemoryStream* stream;
};

class CAudioWriterInt16Little : public CAudioWriter {
public:
    CAudioWriterInt16Little(int channels, CByteArray* buffer, int length);
    int GetSampleSize() const override { return 2; }
    int WriteInt32(int sample) override;
};

class CAudioWriterInt16Big : public CAudioWriter {
public:
    CAudioWriterInt16Big(int channels, CByteArray* buffer, int length);
    int GetSampleSize() const override { return 2; }
    int WriteInt32(int sample) override;
};

class CAudioWriterInt24Little : public CAudioWriter {
public:
    CAudioWriterInt24Little(int channels, CByteArray* buffer, int length);
    int GetSampleSize() const override { return 3; }
    int WriteInt32(int sample) override;
};

class CAudioWriterInt24Big : public CAudioWriter {
public:
    CAudioWriterInt24Big(int channels, CByteArray* buffer, int length);
    int GetSampleSize() const override { return 3; }
    int WriteInt32(int sample) override;
};

class CAudioWriterInt32Little : public CAudioWriter {
public:
    CAudioWriterInt32Little(int channels, CByteArray* buffer, int length);
    int GetSampleSize() const override { return 4; }
    int WriteInt32(int sample) override;
};

class CAudioWriterInt32Big : public CAudioWriter {
public:
    CAudioWriterInt32Big(int channels, CByteArray* buffer, int length);
    int GetSampleSize() const override { return 4; }
    int WriteInt32(int sample) override;
};

// Writes one SMPTE 331M AES3 element (see CAudioReader331M). The header is
// written before the first sample: byte 0 zero, the frame count, and the
// lowest n bits of the flags for a writer of n channels (1 to 8).
class CAudioWriter331M : public CAudioWriter {
public:
    static constexpr int HeaderSize = 4;
    static constexpr int Channels = 8;
    static constexpr int MaxFrames = 0xFFFF;

    CAudioWriter331M(int channels, CByteArray* buffer, int length);
    int GetSampleSize() const override { return 4; }
    int GetSamples() const override;
    int GetChannels() const override { return Channels; }
    int Seek(int n) override;
    int Skip(int n) override;
    int WriteInt32(int sample) override;

private:
    int WriteHeader();

    int validChannels;
};

} // namespace Orvelle::Kiv
