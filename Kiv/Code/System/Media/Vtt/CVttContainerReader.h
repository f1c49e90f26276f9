#pragma once

#include "Media/Container/CContainer.h"
#include "Media/Container/CContainerMedia.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CStream;
class CSubtitleProperties;
class CThread;
class CVttContainerReader;
class CVttDocument;

// The one subtitle medium of a caption file: a gap-free run of samples, empty
// ones where nothing shows and one per run of overlapping cues.
class CVttMediaReader : public CContainerMediaReader {
public:
    explicit CVttMediaReader(CVttContainerReader* reader);
    ~CVttMediaReader() override;

    int BeginIndex() override;
    // Borrowed.
    CSubtitleProperties* GetProperties() const { return properties; }

private:
    friend class CVttContainerReader;

    // Queues the samples up to the end of the next run of cues; done stays
    // true when no cue is left.
    int AddSamples(bool& done);
    // Queues duration milliseconds as samples over the same payload (none for
    // a gap), split where one sample's 32-bit duration would not hold it.
    int AddSpan(int64_t duration, CByteArray* payload);

    CVttDocument* document;
    CSubtitleProperties* properties = nullptr;
    int64_t position = 0;
};

// Caption files as one 'vtt ' subtitle medium whose cue samples each hold a
// small caption file of their own, read by a thread of the reader's own.
class CVttContainerReader : public CContainerReader {
public:
    static constexpr uint32_t ComponentID = FourCharCode("vtt ");

    CVttContainerReader();
    ~CVttContainerReader() override;

    static int Register(const char* name);

    // 128 when "WEBVTT" is among the first 63 bytes; 0 otherwise.
    int Validate(CStream* stream) override;
    CValueList<uint32_t>* GetSubtitleFormats() override;
    int GetSubtitleMediaCount() override;
    CSubtitleProperties* GetSubtitleProperties(int index) override;
    int BeginIndex() override;
    int EndIndex() override;
    bool IsSubtitleReady(int index) override;
    using CContainerReader::ReadSubtitleSample;
    int ReadSubtitleSample(int media, CSubtitleSample*& sample) override;

    // Borrowed; null before indexing.
    CVttDocument* GetDocument() const { return document; }

private:
    static void* IndexThread(void* argument);
    int ReadIndex();
    void StopThread();

    CVttDocument* document = nullptr;
    CThread* thread = nullptr;
    CVttMediaReader* media = nullptr;
};

namespace ContainerReaderInventory {
// Adds the caption file reader to the container reader inventory under name.
int AddVttContainerReader(const char* name);
} // namespace ContainerReaderInventory

} // namespace Orvelle::Kiv
