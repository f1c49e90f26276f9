#pragma once

#include "Media/Container/CContainer.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CAudioProperties;
class CStream;

// What the readers of bare audio frame files ('aac ', 'mpga', 'ac3 ') share:
// one audio track, the file stream from BeginIndex to EndIndex, and the
// offset of the next frame to hand out. Frames stay in the file; a sample
// names its bytes and ReadAudioData loads them.
class CRawAudioContainerReader : public CContainerReader {
public:
    ~CRawAudioContainerReader() override;

    CValueList<uint32_t>* GetAudioFormats() override;
    int GetAudioMediaCount() override;
    // Track 0's properties (a reference for the caller); null before BeginIndex.
    CAudioProperties* GetAudioProperties(int index) override;
    int EndIndex() override;
    bool IsAudioReady(int index) override;
    bool WaitForMedia(int milliseconds) override;
    using CContainerReader::ReadAudioData;
    int ReadAudioData(int media, CContainerDataReference* reference, CMemoryDataReference*& out) override;

    // Steps over an ID3v2 tag at the stream's position: on success the stream
    // stands after it and length is the tag's size with its header; without
    // a tag the stream is put back at 0 and length is 0. A tag the tag reader
    // refuses is stepped over by the size its header gives.
    static int SkipTag(CStream* stream, int64_t& length);
    // The whole length (header, frames and footer) of the ID3v2 tag whose
    // ten header bytes these are; 0 when they are no tag header.
    static int64_t TagLength(const unsigned char* header);
    // The length of an ID3v2 tag at position (streams carry them between
    // frames too), 0 when there is none there, or a result code.
    static int64_t TagLengthAt(CStream* stream, int64_t position);
    // The position after every ID3v2 tag that stands at position (none: the
    // position itself), or a result code.
    static int64_t SkipTagsAt(CStream* stream, int64_t position);
    // Reads up to count bytes at position (fewer only at the end of the
    // data): the count read or a result code.
    static int ReadAt(CStream* stream, int64_t position, unsigned char* data, int count);

protected:
    // formats: the one or two formats the track can have (0 for none).
    CRawAudioContainerReader(uint32_t id, uint32_t format, uint32_t otherFormat = 0);

    // Opens the context's file, replacing an earlier stream.
    int OpenFile();
    // A sample of one packet of frames whose bytes are length bytes at position.
    static int MakeSample(int64_t position, int length, int frames, CAudioSample*& sample);

    CStream* stream = nullptr;
    CAudioProperties* properties = nullptr;
    int64_t nextFrame = 0;

private:
    uint32_t formats[2];
};

} // namespace Orvelle::Kiv
