#pragma once

#include "CObject.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CByteArray;
class CMemoryStream;

// Reads interleaved PCM sample by sample, whatever the width and byte order.
// Every sample comes out as a signed 32-bit value left-justified to full
// scale, or as a float in [-1, 1). The reader walks the first length bytes
// of its buffer; a read that does not fit in them fails with
// RESULT_END_OF_STREAM and leaves the position and the value alone.
class CAudioReader : public CObject {
public:
    // The reader for a PCM format code, or null for any other code, fewer
    // than one channel, or a length outside the buffer. 20-bit formats are
    // read as 24-bit containers.
    static CAudioReader* GetReader(unsigned format, int channels, CByteArray* buffer);
    static CAudioReader* GetReader(unsigned format, int channels, CByteArray* buffer, int length);

    ~CAudioReader() override;

    // Bytes per sample.
    virtual int GetSampleSize() const = 0;
    // Whole sample frames in the buffer.
    virtual int GetSamples() const;
    virtual int GetChannels() const;
    // To sample n (single samples, not frames) from the start.
    virtual int Seek(int n);
    // By n single samples from the present position.
    virtual int Skip(int n);
    virtual int ReadInt32(int& out) = 0;
    // The sample scaled by 2^-31.
    virtual int ReadFloat(float& out);

    // The buffer with a reference for the caller.
    CByteArray* GetBuffer() const;
    int GetLength() const { return length; }
    int GetPosition() const;

protected:
    CAudioReader(uint32_t typeId, int channels, CByteArray* buffer, int length);

    // Exactly count bytes at the position, or RESULT_END_OF_STREAM without moving.
    int Take(unsigned char* bytes, int count);
    // Moves to an absolute byte offset.
    int SeekBytes(int64_t offset);
    // One sample of Size bytes in the byte order, left-justified in 32 bits.
    template <int Size, bool BigEndian> int ReadSample(int& out);

private:
    int channels;
    CByteArray* buffer;
    int length;
    CMemoryStream* stream;
};

// 16-bit little-endian ('sowt').
class CAudioReaderInt16Little : public CAudioReader {
public:
    CAudioReaderInt16Little(int channels, CByteArray* buffer, int length);
    int GetSampleSize() const override { return 2; }
    int ReadInt32(int& out) override;
};

// 16-bit big-endian ('twos').
class CAudioReaderInt16Big : public CAudioReader {
public:
    CAudioReaderInt16Big(int channels, CByteArray* buffer, int length);
    int GetSampleSize() const override { return 2; }
    int ReadInt32(int& out) override;
};

// 24-bit little-endian ('42ni', '02ni').
class CAudioReaderInt24Little : public CAudioReader {
public:
    CAudioReaderInt24Little(int channels, CByteArray* buffer, int length);
    int GetSampleSize() const override { return 3; }
    int ReadInt32(int& out) override;
};

// 24-bit big-endian ('in24', 'in20').
class CAudioReaderInt24Big : public CAudioReader {
public:
    CAudioReaderInt24Big(int channels, CByteArray* buffer, int length);
    int GetSampleSize() const override { return 3; }
    int ReadInt32(int& out) override;
};

// 32-bit little-endian ('23ni').
class CAudioReaderInt32Little : public CAudioReader {
public:
    CAudioReaderInt32Little(int channels, CByteArray* buffer, int length);
    int GetSampleSize() const override { return 4; }
    int ReadInt32(int& out) override;
};

// 32-bit big-endian ('in32').
class CAudioReaderInt32Big : public CAudioReader {
public:
    CAudioReaderInt32Big(int channels, CByteArray* buffer, int length);
    int GetSampleSize() const override { return 4; }
    int ReadInt32(int& out) override;
};

// A SMPTE 331M AES3 element ('331m'): a 4-byte header (byte 0 unused, bytes
// 1-2 the frame count, byte 3 the channel-valid flags), then per frame eight
// little-endian subframe words, channel 0 to 7, each carrying the channel in
// bits 0-2 and the 24-bit sample in bits 4-27. Samples are counted after
// the header, by Seek as well.
class CAudioReader331M : public CAudioReader {
public:
    static constexpr int HeaderSize = 4;
    static constexpr int Channels = 8;

    CAudioReader331M(int channels, CByteArray* buffer, int length);
    int GetSampleSize() const override { return 4; }
    int GetSamples() const override;
    int GetChannels() const override { return Channels; }
    int Seek(int n) override;
    int Skip(int n) override;
    int ReadInt32(int& out) override;

private:
    int SkipHeader();
};

} // namespace Orvelle::Kiv
