#pragma once

#include "Media/Container/CContainer.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CStream;
class CVideoProperties;

// Reads a headerless file of planar 4:2:0 frames laid end to end. The file
// says nothing about itself: the caller describes the frames on the reader's
// own video properties before BeginIndex. Every whole frame is one sample
// whose bytes stay in the file until they are read; a partial last frame is
// left out. Probing never chooses the reader.
class CYuvContainerReader : public CContainerReader {
public:
    static constexpr uint32_t ComponentID = FourCharCode("yuv ");
    // The largest width and height taken.
    static constexpr int MaximumSize = 16834;
    static constexpr int64_t MaximumTiming = 90000;

    CYuvContainerReader();
    ~CYuvContainerReader() override;

    static int Register(const char* name);

    int GetVideoMediaCount() override;
    // For index 0 the reader's own properties, for the caller to describe the file on.
    CVideoProperties* GetVideoProperties(int index) override;
    int BeginIndex() override;
    int EndIndex() override;
    bool IsVideoReady(int index) override;
    bool WaitForMedia(int milliseconds) override;
    using CContainerReader::ReadVideoData;
    int ReadVideoSample(int media, CVideoSample*& sample) override;
    int ReadVideoData(int media, CContainerDataReference* reference, CMemoryDataReference*& out) override;

private:
    CVideoProperties* properties = nullptr;
    CStream* stream = nullptr;
    int frameSize = 0;
    int64_t nextFrame = 0;
    int64_t frameCount = 0;
};

} // namespace Orvelle::Kiv
