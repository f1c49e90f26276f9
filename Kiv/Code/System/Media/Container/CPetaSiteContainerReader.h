#pragma once

#include "Media/Container/CContainer.h"
#include "Media/Container/CContainerMedia.h"
#include "Media/Container/CIndexedContainerReader.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CAudioProperties;
class CPetaSiteContainerReader;
class CStream;
class CVideoProperties;

// The 145-byte file header of a tape library's MPEG-2 archive file.
class CPetaSiteHeader : public CObject {
public:
    static constexpr int Length = 145;
    static constexpr int MaximumAudioTracks = 4;

    CPetaSiteHeader() : CObject(0) {}

    // From the stream's position; RESULT_NOT_SUPPORTED without the signature.
    int Read(CStream* stream);
    int GetAudioTrackCount() const { return audioTracks; }

private:
    int32_t value57 = 0;
    uint8_t audioTracks = 0;
    int16_t value65 = 0;
    uint8_t value67 = 0;
};

// The 128-byte header of one record: where its picture and its four stereo
// PCM blocks lie, counted from the header's first byte.
class CPetaSiteGopHeader : public CObject {
public:
    static constexpr int Length = 128;

    CPetaSiteGopHeader() : CObject(0) {}

    // From the stream's position; RESULT_END_OF_STREAM without the signature
    // (the end of the records) or when the header is cut short.
    int Read(CStream* stream);

    int64_t GetPosition() const { return position; }
    int32_t GetRecordLength() const { return recordLength; }
    int64_t GetVideoPosition() const { return position + videoOffset; }
    int32_t GetVideoSize() const { return videoSize; }
    int64_t GetAudioPosition(int track) const { return position + audioOffsets[track]; }
    int32_t GetAudioSize(int track) const { return audioSizes[track]; }
    // Where the next record header begins.
    int64_t GetNextPosition() const { return position + videoOffset + recordLength; }
    // Whether the picture and the first audioTracks blocks of sound lie inside a file of
    // the given length: a record of a file cut short points past its end.
    bool LiesWithin(int64_t length, int audioTracks) const;

private:
    int64_t position = 0;
    int32_t recordLength = 0;
    int32_t value24 = 0;
    int32_t videoOffset = 0;
    int32_t videoSize = 0;
    int32_t audioOffsets[4] = {};
    int32_t audioSizes[4] = {};
};

// One medium of the file and the queue its samples wait in.
class CPetaSiteMediaReader : public CContainerMediaReader {
public:
    explicit CPetaSiteMediaReader(CPetaSiteContainerReader* owner);

    int BeginIndex() override;
    int EndIndex() override;
    virtual int BeginIndex(CPetaSiteHeader* header, CPetaSiteGopHeader* first) = 0;

protected:
    CPetaSiteContainerReader* container;
};

// The MPEG-2 video medium: one I picture per record.
class CPetaSiteVideoReader : public CPetaSiteMediaReader {
public:
    explicit CPetaSiteVideoReader(CPetaSiteContainerReader* owner);
    ~CPetaSiteVideoReader() override;

    using CPetaSiteMediaReader::BeginIndex;
    // Describes the medium from the first record's sequence header.
    int BeginIndex(CPetaSiteHeader* header, CPetaSiteGopHeader* first) override;
    int AddFrame(CPetaSiteGopHeader* record);
    // With a reference added.
    CVideoProperties* GetProperties() const;

private:
    CVideoProperties* properties = nullptr;
};

// One stereo 16-bit 48 kHz medium per announced track.
class CPetaSiteAudioReader : public CPetaSiteMediaReader {
public:
    explicit CPetaSiteAudioReader(CPetaSiteContainerReader* owner);
    ~CPetaSiteAudioReader() override;

    using CPetaSiteMediaReader::BeginIndex;
    int BeginIndex(CPetaSiteHeader* header, CPetaSiteGopHeader* first) override;
    int AddFrame(int track, CPetaSiteGopHeader* record);
    // With a reference added.
    CAudioProperties* GetProperties() const;

private:
    CAudioProperties* properties = nullptr;
};

// Reads the MPEG-2 archive files of a tape library ('peta'): one MPEG-2
// video medium and a stereo PCM medium per audio track, the records indexed
// on a thread of their own.
class CPetaSiteContainerReader : public CIndexedContainerReader<CPetaSiteVideoReader, CPetaSiteAudioReader> {
public:
    static constexpr uint32_t ComponentID = FourCharCode("peta");

    CPetaSiteContainerReader();
    ~CPetaSiteContainerReader() override;

    int Validate(CStream* stream) override;
    int BeginIndex() override;

    using CContainerReader::ReadAudioData;
    using CContainerReader::ReadVideoData;
    int ReadVideoData(int media, CContainerDataReference* reference, CMemoryDataReference*& out) override;
    int ReadAudioData(int media, CContainerDataReference* reference, CMemoryDataReference*& out) override;

    CStream* GetStream() const { return stream; }
    int64_t GetFrameCount() const { return frameCount; }

private:
    int ReadIndex() override;
    // The record at the next-record position, which then moves behind it.
    int ReadFrame(CPetaSiteGopHeader*& record);

    CStream* stream = nullptr;
    int64_t nextRecord = -1;
    int64_t frameCount = 0;
};

} // namespace Orvelle::Kiv
