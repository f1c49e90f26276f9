#pragma once

#include "Media/Container/CContainer.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CSubtitleProperties;
class CTextWriter;

// Writes caption samples of time-coded line-21 byte pairs as a caption file,
// one line per sample.
class CSccContainerWriter : public CContainerWriter {
public:
    static constexpr uint32_t ComponentID = FourCharCode("scc ");

    CSccContainerWriter();
    ~CSccContainerWriter() override;

    static int Register(const char* name);

    const char* GetDefaultExtension() override { return "scc"; }
    int AddSubtitleMedia(CSubtitleProperties* properties) override;
    int GetSubtitleMediaCount() override;
    CSubtitleProperties* GetSubtitleProperties(int index) override;
    bool IsSubtitleReady(int index) override;
    bool WaitForMedia(int milliseconds) override;
    int WriteSubtitleSample(int media, CSubtitleSample* sample) override;
    int BeginIndex() override;
    int EndIndex() override;

private:
    int WriteCaption(CSubtitleSample* sample);
    void Release();

    CSubtitleProperties* properties = nullptr;
    CStream* stream = nullptr;
    CTextWriter* text = nullptr;
};

namespace ContainerWriterInventory {
// Registers the caption file writer under the name.
int AddSccContainerWriter(const char* name);
} // namespace ContainerWriterInventory

} // namespace Orvelle::Kiv
