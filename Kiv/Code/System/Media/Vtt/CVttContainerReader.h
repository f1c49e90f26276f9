#pragma once

#include "Media/Container/CContainer.h"
#include "Media/Container/CContainerMedia.h"

#include <cstdint>
#include <deque>

namespace Orvelle::Kiv {

class CStream;
class CSubtitleProperties;
class CSubtitleSample;
class CVttContainerReader;
class CVttDocument;

// The one subtitle medium of a caption file: a gap-free run of samples, empty
// ones where nothing shows and one per run of overlapping cues.
class CVttMediaReader : public CContainerMediaReader {
public:
    explicit CVttMediaReader(CVttContainerReader* reader);
    ~CVttMediaReader() override;

    int BeginIndex() override;
    // Samples are cut from the document as they are asked for: taking one
    // never waits.
    bool IsReady() override { return true; }
    // Borrowed.
    CSubtitleProperties* GetProperties() const { return properties; }

private:
    friend class CVttContainerReader;

    // The next sample (the caller's), cutting the next run of cues when none
    // is left over; null at the end, after a failure or once stopped.
    CSubtitleSample* NextSample();
    // Drops what is left: every later NextSample gives null.
    void Stop();
    // Queues the samples up to the end of the next run of cues; done stays
    // true when no cue is left.
    int AddSamples(bool& done);
    // Queues duration milliseconds as samples over the same payload (none for
    // a gap), split where one sample's 32-bit duration would not hold it.
    int AddSpan(int64_t duration, CByteArray* payload);
    void ClearPending();

    CVttDocument* document;
    CSubtitleProperties* properties = nullptr;
    // What every sample's caption file starts with, written once.
    CByteArray* header = nullptr;
    int64_t position = 0;
    // Cut but not yet taken, owned.
    std::deque<CSubtitleSample*> pending;
    bool finished = false;
};

// Caption files as one 'vtt ' subtitle medium whose cue samples each hold a
// small caption file of their own. The whole document is read when indexing
// begins; samples are cut from it on the caller's thread as they are read, so
// no thread hands them over one by one.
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
    CVttDocument* document = nullptr;
    CVttMediaReader* media = nullptr;
};

namespace ContainerReaderInventory {
// Adds the caption file reader to the container reader inventory under name.
int AddVttContainerReader(const char* name);
} // namespace ContainerReaderInventory

} // namespace Orvelle::Kiv
