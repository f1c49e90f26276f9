#pragma once

#include "Media/Container/CContainer.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CMediaSample;
class CMediaSampleQueue;
class CMemoryDataReference;
class CMemoryStream;
class CMpegElementaryStreamBuffer;
class CStream;
class CThread;
class CVideoProperties;
template <typename T> class CList;

// The base of the readers of raw video elementary streams (MPEG-1/2 video,
// H.264 and H.265 byte streams). Such files have no index: the base reads the
// file in 64 KiB chunks into a buffer, and the derived reader's
// ReadAccessUnits cuts what the buffer holds at start codes into access units,
// one video sample each, whose bytes stay in the file until they are read.
// BeginIndex parses on the caller's thread until the stream's properties are
// known, then an index thread goes on; the consumer takes the samples once, in
// file order, from a bounded queue.
class CMpegVideoElementaryStreamContainerReader : public CContainerReader {
public:
    static constexpr int ChunkSize = 65536;
    // More held bytes than this without a finished unit: the stream is refused.
    static constexpr int MaximumHeld = 32 * 1024 * 1024;

    explicit CMpegVideoElementaryStreamContainerReader(uint32_t format);
    ~CMpegVideoElementaryStreamContainerReader() override;

    int GetVideoMediaCount() override;
    CVideoProperties* GetVideoProperties(int index) override;
    int BeginIndex() override;
    int EndIndex() override;
    bool IsVideoReady(int index) override;
    bool WaitForMedia(int milliseconds) override;
    using CContainerReader::ReadVideoData;
    using CContainerReader::ReadVideoSample;
    int ReadVideoSample(int media, CVideoSample*& sample) override;
    int ReadVideoData(int media, CContainerDataReference* reference, CMemoryDataReference*& out) override;

    // The bytes of one access unit turned into the codec's access-unit data reference.
    virtual int ReadAccessUnit(CContainerDataReference* reference, CMemoryDataReference*& out) = 0;
    // Cuts what the buffer now holds into access units (see the class comment).
    virtual int ReadAccessUnits() = 0;

protected:
    // Queues a finished access unit's sample; null queues the end marker.
    int AddMediaSample(CMediaSample* sample);
    // One chunk of the file into the buffer, under the stream's monitor.
    int ReadElementaryStream();
    bool IsMediaReady();
    // Every derived destructor calls it first: the index thread calls the derived
    // reader's methods, so it must be stopped while that part still exists.
    void StopIndexThread();
    // Ends a parse pass: bytes with no start code left in them are passed for
    // good (but for a prefix cut by the window's end), so a stretch of garbage
    // is not held and scanned again with every chunk.
    int EndPass(CMemoryStream* window);

    // For the derived readers, on the parsing thread.
    CMpegElementaryStreamBuffer* buffer = nullptr;
    CStream* stream = nullptr;
    CVideoProperties* properties = nullptr;

private:
    int Begin();
    static void* IndexThread(void* argument);
    int ReadIndex();
    int GetMediaSample(CVideoSample*& sample);

    CThread* thread = nullptr;
    CMediaSampleQueue* queue = nullptr;
    // Samples the first pass of BeginIndex found beyond the queue's room: no
    // consumer exists yet to make room, so the index thread queues them first.
    CList<CMediaSample>* overflow = nullptr;
    bool firstPass = false;
    // BeginIndex failed: the index thread only hands over what was found.
    bool failed = false;
};

} // namespace Orvelle::Kiv
