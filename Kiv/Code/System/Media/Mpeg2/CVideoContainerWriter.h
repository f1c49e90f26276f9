#pragma once

#include "Media/Container/CContainer.h"

#include <cstdint>

namespace Orvelle::Kiv {

// One video track stored as a bare file: the bytes of every sample written, in
// order, with nothing around them and nothing converted. The writers below
// differ only in the format code they are registered under; each takes any
// elementary-stream or planar format this base accepts.
class CVideoContainerWriter : public CContainerWriter {
public:
    explicit CVideoContainerWriter(uint32_t format);
    ~CVideoContainerWriter() override;

    int GetVideoMediaCount() override;
    CVideoProperties* GetVideoProperties(int index) override;
    // RESULT_NOT_SUPPORTED for a format that is not an elementary stream or planar YUV;
    // RESULT_BAD_ORDER_ERROR without video media.
    int BeginIndex() override;
    int EndIndex() override;
    bool IsVideoReady(int index) override;
    bool WaitForMedia(int milliseconds) override;
    const char* GetDefaultExtension() override;
    // One track: a second gives RESULT_ARRAY_FULL.
    int AddVideoMedia(CVideoProperties* properties) override;
    int WriteVideoSample(int media, CVideoSample* sample) override;

private:
    CVideoProperties* properties = nullptr;
    CStream* stream = nullptr;
};

class CMpeg1VideoContainerWriter : public CVideoContainerWriter {
public:
    static constexpr uint32_t ComponentID = FourCharCode("m1v ");
    CMpeg1VideoContainerWriter() : CVideoContainerWriter(ComponentID) {}
};

class CMpeg2VideoContainerWriter : public CVideoContainerWriter {
public:
    static constexpr uint32_t ComponentID = FourCharCode("m2v ");
    CMpeg2VideoContainerWriter() : CVideoContainerWriter(ComponentID) {}
};

class CMpeg4AvcContainerWriter : public CVideoContainerWriter {
public:
    static constexpr uint32_t ComponentID = FourCharCode("h264");
    CMpeg4AvcContainerWriter() : CVideoContainerWriter(ComponentID) {}
};

class CMpegHevcContainerWriter : public CVideoContainerWriter {
public:
    static constexpr uint32_t ComponentID = FourCharCode("hevc");
    CMpegHevcContainerWriter() : CVideoContainerWriter(ComponentID) {}
};

class CYuvContainerWriter : public CVideoContainerWriter {
public:
    static constexpr uint32_t ComponentID = FourCharCode("yuv ");
    CYuvContainerWriter() : CVideoContainerWriter(ComponentID) {}
};

namespace ContainerWriterInventory {
int AddMpeg1VideoContainerWriter(const char* name);
int AddMpeg2VideoContainerWriter(const char* name);
int AddMpeg4AvcContainerWriter(const char* name);
int AddMpegHevcContainerWriter(const char* name);
int AddYuvContainerWriter(const char* name);
} // namespace ContainerWriterInventory

} // namespace Orvelle::Kiv
