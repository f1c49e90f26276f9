#pragma once

#include "CObject.h"
#include "ObjectReferences.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CBinaryReader;
class CBinaryWriter;

// The header that opens the payload of a DVD private stream 1 packet in a
// program stream: the substream id byte, and for the audio kinds the frame
// count, the first access unit pointer and (LPCM) the coding parameters.
// This plain kind is a subpicture (or any unknown) substream: the id alone.
class CMpeg2DvdSubstream : public CObject {
public:
    explicit CMpeg2DvdSubstream(unsigned char id, uint32_t type = FourCharCode("subp"));
    ~CMpeg2DvdSubstream() override;

    // The header's bytes on the wire, id byte included.
    virtual int GetLength();
    // Reads what follows the id byte (which the PES packet has read).
    virtual int Read(CBinaryReader* reader);
    // Writes the id byte and the rest.
    virtual int Write(CBinaryWriter* writer);
    // Where the first whole frame begins in the payload after the header;
    // 0 for kinds without frames.
    virtual int GetFrameOffset();

    unsigned char GetIdentifier() const { return id; }

private:
    unsigned char id;
};

// AC-3 and DTS: number of frames and first_access_unit_pointer.
class CMpeg2DvdAudioSubstream : public CMpeg2DvdSubstream {
public:
    CMpeg2DvdAudioSubstream(unsigned char id, uint32_t type);
    ~CMpeg2DvdAudioSubstream() override;

    int GetLength() override;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;
    // first_access_unit_pointer counts from its own last byte, hence the - 1.
    int GetFrameOffset() override;

    unsigned char GetFrameCount() const { return frameCount; }
    unsigned short GetFirstAccessUnitPointer() const { return firstAccessUnitPointer; }
    void SetFrameCount(unsigned char count) { frameCount = count; }
    void SetFirstAccessUnitPointer(unsigned short pointer) { firstAccessUnitPointer = pointer; }

private:
    unsigned char frameCount = 0;
    unsigned short firstAccessUnitPointer = 0;
};

class CMpeg2DvdAc3Substream : public CMpeg2DvdAudioSubstream {
public:
    explicit CMpeg2DvdAc3Substream(unsigned char id);
};

class CMpeg2DvdDtsSubstream : public CMpeg2DvdAudioSubstream {
public:
    explicit CMpeg2DvdDtsSubstream(unsigned char id);
};

// LPCM: the audio fields and three bytes of coding parameters.
class CMpeg2DvdPcmSubstream : public CMpeg2DvdAudioSubstream {
public:
    explicit CMpeg2DvdPcmSubstream(unsigned char id);

    int GetLength() override;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;
    // The pointer also counts the three coding parameter bytes.
    int GetFrameOffset() override;

    const unsigned char* GetHeader() const { return header; }
    // The three coding parameter bytes (emphasis, mute, frame number;
    // quantization, frequency, channels; dynamic range control).
    void SetHeader(const unsigned char bytes[3]) {
        for (int i = 0; i < 3; ++i)
            header[i] = bytes[i];
    }

    // 16, 20 or 24 by quantization_word_length; 0 for the reserved code.
    int GetBitsPerSample() const;
    // 48000 or 96000; 0 for the other frequency codes.
    int GetSampleRate() const;
    int GetChannels() const { return (header[1] & 7) + 1; }
    // Bytes of one sample frame of the source (all channels); 0 when the
    // quantization is the reserved code.
    int GetBytesPerSample() const { return GetChannels() * GetBitsPerSample() / 8; }
    // Sample frames of one audio frame (1/600 s): 80 at 48 kHz, 160 at 96 kHz.
    int GetSamplesPerFrame() const;

private:
    unsigned char header[3] = {0, 0, 0};
};

} // namespace Orvelle::Kiv
