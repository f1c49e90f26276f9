#pragma once

#include "Media/Container/CContainer.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CMediaSample;
class CMediaSampleQueue;
class CThread;
class CVideoProperties;

// A single still picture file (Photoshop, Targa, DPX) as a one-frame video
// medium: the whole file is the sample the image decompressor decodes.
class CImageContainerReader : public CContainerReader {
public:
    static constexpr uint32_t ComponentID = FourCharCode("img ");

    CImageContainerReader();
    ~CImageContainerReader() override;

    int GetVideoMediaCount() override;
    CVideoProperties* GetVideoProperties(int index) override;
    int BeginIndex() override;
    int EndIndex() override;
    bool IsVideoReady(int index) override;
    bool WaitForMedia(int milliseconds) override;
    int Validate(CStream* stream) override;

    using CContainerReader::ReadVideoData;
    using CContainerReader::ReadVideoSample;
    int ReadVideoSample(int index, CVideoSample*& sample) override;
    int ReadVideoData(int index, CContainerDataReference* reference, CMemoryDataReference*& out) override;

    // Queues a sample (null: the end marker), waiting while the queue is
    // full and the reader ready; dropped once the reader is no longer ready.
    int AddMediaSample(CMediaSample* sample);

private:
    static void* ReadIndex(void* argument);

    CStream* stream = nullptr;
    CVideoProperties* properties = nullptr;
    CThread* indexThread = nullptr;
    CMediaSampleQueue* queue = nullptr;
    int64_t dataPosition = -1;
};

} // namespace Orvelle::Kiv
