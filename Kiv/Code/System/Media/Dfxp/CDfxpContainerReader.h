#pragma once

#include "Media/Container/CContainer.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CDfxpReader;

// A caption document as one subtitle medium of consecutive fragments, each a
// fixed stretch of time long (60 seconds unless "dfxp.fragment_duration"
// says otherwise) and carrying the XML of that stretch. The document is read
// by path in BeginIndex; no thread. It never wins a probe: callers create it
// by its code.
class CDfxpContainerReader : public CContainerReader {
public:
    static constexpr uint32_t ComponentID = FourCharCode("dfxp");
    static constexpr int DefaultFragmentDuration = 60;

    CDfxpContainerReader();
    ~CDfxpContainerReader() override;

    static int Register(const char* name);

    // 0 for every stream.
    int Validate(CStream* stream) override;
    int GetSubtitleMediaCount() override;
    CSubtitleProperties* GetSubtitleProperties(int index) override;
    // RESULT_ARGUMENT_OUT_OF_RANGE for a time scale or frame duration that is
    // not above 0; the document reader's result when it cannot load the file.
    int BeginIndex() override;
    int EndIndex() override;
    bool IsSubtitleReady(int index) override;
    bool WaitForMedia(int milliseconds) override;
    using CContainerReader::ReadSubtitleSample;
    int ReadSubtitleSample(int media, CSubtitleSample*& sample) override;

private:
    CSubtitleProperties* properties = nullptr;
    CDfxpReader* reader = nullptr;
    int32_t fragmentDuration = DefaultFragmentDuration;
    int64_t nextStart = 0;
    int32_t samplesHandedOut = 0;
};

namespace ContainerReaderInventory {
// Adds the caption document reader to the container-reader inventory under the name.
int AddDfxpContainerReader(const char* name);
} // namespace ContainerReaderInventory

} // namespace Orvelle::Kiv
