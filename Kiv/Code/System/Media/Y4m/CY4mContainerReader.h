#pragma once

#include "Media/Container/CContainer.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CMediaSampleQueue;
class CStream;
class CThread;
class CVideoProperties;
class CY4mFrame;
class CY4mReader;

// A YUV4MPEG2 file as one video medium of raw planar frames. A thread of its
// own walks the frame lines and queues one sample per frame whose bytes stay
// in the file until they are read.
class CY4mContainerReader : public CContainerReader {
public:
    static constexpr uint32_t ComponentID = FourCharCode("y4m ");

    CY4mContainerReader();
    ~CY4mContainerReader() override;

    static int Register(const char* name);

    // 128 when the stream begins "YUV4MPEG"; 0 otherwise.
    int Validate(CStream* stream) override;
    int GetVideoMediaCount() override;
    CVideoProperties* GetVideoProperties(int index) override;
    int BeginIndex() override;
    int EndIndex() override;
    bool IsVideoReady(int index) override;
    using CContainerReader::ReadVideoData;
    using CContainerReader::ReadVideoSample;
    int ReadVideoSample(int media, CVideoSample*& sample) override;
    int ReadVideoData(int media, CContainerDataReference* reference, CMemoryDataReference*& out) override;

private:
    int Begin();
    static void* IndexThread(void* argument);
    int ReadIndex();
    // The next frame line from the data position; none (0) at the end of the stream.
    int ReadNextFrame(CY4mFrame*& frame);
    int AddFrame(CY4mFrame* frame, CVideoSample*& sample);
    int AddMediaSample(CVideoSample* sample);
    void StopIndex();

    CStream* stream = nullptr;
    CY4mReader* reader = nullptr;
    CVideoProperties* properties = nullptr;
    CThread* thread = nullptr;
    int64_t dataPosition = -1;
    CMediaSampleQueue* queue = nullptr;
};

} // namespace Orvelle::Kiv
