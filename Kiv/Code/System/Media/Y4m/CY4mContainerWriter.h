#pragma once

#include "Media/Container/CContainer.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CStream;
class CVideoProperties;
class CY4mWriter;

// Writes one video medium of raw planar frames as a YUV4MPEG2 file.
class CY4mContainerWriter : public CContainerWriter {
public:
    static constexpr uint32_t ComponentID = FourCharCode("y4m ");

    CY4mContainerWriter();
    ~CY4mContainerWriter() override;

    static int Register(const char* name);

    const char* GetDefaultExtension() override;
    // RESULT_ARRAY_FULL for a second medium.
    int AddVideoMedia(CVideoProperties* properties) override;
    int GetVideoMediaCount() override;
    CVideoProperties* GetVideoProperties(int index) override;
    // Opens the output and writes the header (W, H, F, C, I, A).
    int BeginIndex() override;
    int WriteVideoSample(int media, CVideoSample* sample) override;
    // Flushes and closes the output.
    int EndIndex() override;
    bool IsVideoReady(int index) override;
    bool WaitForMedia(int milliseconds) override;

private:
    CVideoProperties* properties = nullptr;
    CStream* stream = nullptr;
    CY4mWriter* writer = nullptr;
};

} // namespace Orvelle::Kiv
