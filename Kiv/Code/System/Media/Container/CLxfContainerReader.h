#pragma once

#include "Media/CContainerDataReference.h"
#include "Media/CTimeCode.h"
#include "Media/Container/CContainer.h"
#include "Media/Container/CContainerMedia.h"
#include "Media/Container/CIndexedContainerReader.h"
#include "RObject.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CAudioProperties;
class CLxfAudioPacket;
class CLxfContainerReader;
class CLxfPacket;
class CLxfSegmentPacket;
class CLxfVideoPacket;
class CMpeg2VideoAccessUnit;
class CVideoProperties;

// Where one track's bytes of one audio packet lie, and how many bytes of
// PCM they unpack to.
class CLxfAudioDataReference : public CContainerDataReference {
public:
    static constexpr uint32_t TypeId = FourCharCode("in20");

    CLxfAudioDataReference(int64_t position, int length, int sampleLength)
        : CContainerDataReference(TypeId, position, length), sampleLength(sampleLength) {}

    int GetSampleLength() const { return sampleLength; }

private:
    int sampleLength;
};

// One medium of an LXF file and the queue its samples wait in.
class CLxfMediaReader : public CContainerMediaReader {
public:
    explicit CLxfMediaReader(CLxfContainerReader* owner);

    int BeginIndex() override;
    int EndIndex() override;

protected:
    CLxfContainerReader* container;
};

// The video medium: one sample per video packet, with the running time code
// and the packet's VBI bytes as metadata.
class CLxfVideoReader : public CLxfMediaReader {
public:
    explicit CLxfVideoReader(CLxfContainerReader* owner);
    ~CLxfVideoReader() override;

    using CLxfMediaReader::BeginIndex;
    // Describes the medium from the clip header and its first video packet.
    int BeginIndex(CLxfSegmentPacket* header, CLxfVideoPacket* packet);
    int AddPacket(CLxfVideoPacket* packet);
    // With a reference added.
    CVideoProperties* GetProperties() const;

private:
    // The packet's picture, parsed.
    int LoadPicture(CLxfVideoPacket* packet, RObject<CMpeg2VideoAccessUnit>& unit);

    CVideoProperties* properties = nullptr;
    CTimeCode timeCode;
};

// One mono PCM medium per audio track.
class CLxfAudioReader : public CLxfMediaReader {
public:
    explicit CLxfAudioReader(CLxfContainerReader* owner);
    ~CLxfAudioReader() override;

    using CLxfMediaReader::BeginIndex;
    int BeginIndex(CLxfSegmentPacket* header, int track, CLxfAudioPacket* packet);
    int AddPacket(int track, CLxfAudioPacket* packet);
    // With a reference added.
    CAudioProperties* GetProperties() const;

private:
    CAudioProperties* properties = nullptr;
};

// Reads LXF files ('lxf '): at most one video medium and one mono PCM
// medium per audio track, indexed on a thread of its own.
class CLxfContainerReader : public CIndexedContainerReader<CLxfVideoReader, CLxfAudioReader> {
public:
    static constexpr uint32_t ComponentID = FourCharCode("lxf ");

    CLxfContainerReader();
    ~CLxfContainerReader() override;

    int Validate(CStream* stream) override;
    CValueList<uint32_t>* GetVideoFormats() override;
    CValueList<uint32_t>* GetAudioFormats() override;
    int BeginIndex() override;

    using CContainerReader::ReadAudioData;
    using CContainerReader::ReadVideoData;
    using CContainerReader::ReadVideoMetadata;
    int ReadVideoData(int media, CContainerDataReference* reference, CMemoryDataReference*& out) override;
    int ReadVideoMetadata(int media, uint32_t elementType, CContainerDataReference* reference,
                          CMemoryDataReference*& out) override;
    int ReadAudioData(int media, CContainerDataReference* reference, CMemoryDataReference*& out) override;

    // 20-bit PCM, two samples in five bytes, as 24-bit little-endian samples
    // left-justified: output holds outputLength bytes (a whole number of
    // samples); input bytes missing at the end read as zero.
    static int Unpack20(const unsigned char* input, int inputLength, unsigned char* output, int outputLength);

    CStream* GetStream() const { return stream; }

private:
    int ReadIndex() override;
    // The packet at the next-packet position, which then moves behind it.
    int ReadPacket(CLxfPacket*& packet);

    CStream* stream = nullptr;
    int64_t nextPacket = 0;
};

} // namespace Orvelle::Kiv
