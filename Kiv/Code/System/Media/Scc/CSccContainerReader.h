#pragma once

#include "Media/CTimeCode.h"
#include "Media/Container/CContainer.h"
#include "Media/Container/CContainerMedia.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace Orvelle::Kiv {

class CSubtitleProperties;
class CTextReader;
class CThread;

// One line of a caption file: the time code of its first frame and its byte pairs.
struct SccCaption {
    CTimeCode timeCode;
    std::vector<unsigned char> bytes;
    bool present = false;
};

// The single caption medium: a caption becomes a sample once the next one
// tells how long it lasts.
class CSccMediaReader : public CContainerMediaReader {
public:
    explicit CSccMediaReader(CContainerReader* owner);
    ~CSccMediaReader() override;

    int BeginIndex() override;
    // Queues the pending caption and keeps this one; an absent caption
    // flushes the pending one with one frame per word.
    int AddCaption(const SccCaption& caption);
    // With a reference added.
    CSubtitleProperties* GetProperties() const;

private:
    CSubtitleProperties* properties = nullptr;
    SccCaption pending;
};

// Reads a caption file of time-coded line-21 byte pairs as one subtitle medium.
class CSccContainerReader : public CContainerReader {
public:
    static constexpr uint32_t ComponentID = FourCharCode("scc ");

    CSccContainerReader();
    ~CSccContainerReader() override;

    static int Register(const char* name);

    int Validate(CStream* stream) override;
    CValueList<uint32_t>* GetSubtitleFormats() override;
    int GetSubtitleMediaCount() override;
    CSubtitleProperties* GetSubtitleProperties(int index) override;
    bool IsSubtitleReady(int index) override;
    using CContainerReader::ReadSubtitleData;
    int ReadSubtitleSample(int media, CSubtitleSample*& sample) override;
    int BeginIndex() override;
    int EndIndex() override;

    // The next caption line; caption.present stays false at the end of the file.
    int ReadCaption(SccCaption& caption);
    // The result the index thread ended with; 0 while it runs.
    int GetIndexResult() const { return indexResult; }

private:
    static void* IndexThread(void* argument);
    int ReadIndex();
    // Stops and joins the index thread; the join's result.
    int StopThread();

    CStream* stream = nullptr;
    CTextReader* text = nullptr;
    CSccMediaReader* medium = nullptr;
    CThread* indexThread = nullptr;
    std::atomic<int> indexResult{0};
};

namespace ContainerReaderInventory {
// Registers the caption file reader under the name.
int AddSccContainerReader(const char* name);
} // namespace ContainerReaderInventory

} // namespace Orvelle::Kiv
