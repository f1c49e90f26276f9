#pragma once

#include "Media/Container/CContainer.h"
#include "Media/Container/CContainerMedia.h"
#include "Media/Ttml/TtmlDocument.h"

#include <atomic>
#include <cstdint>

namespace Orvelle::Kiv {

class CByteArray;
class CMemoryStream;
class CSubtitleProperties;
class CThread;
class CTtmlContainerReader;

// One subtitle medium of a timed-text file.
class CTtmlMediaReader : public CContainerMediaReader {
public:
    explicit CTtmlMediaReader(CTtmlContainerReader* owner);
    ~CTtmlMediaReader() override;

    int BeginIndex() override;
    // Adds samples while its position is not beyond the horizon; clears done
    // when it still had something to add.
    virtual int AddSamples(int64_t& horizon, bool& done) = 0;

    // With a reference added.
    CSubtitleProperties* GetProperties() const;

protected:
    CTtmlContainerReader* container;
    CSubtitleProperties* properties = nullptr;
    int64_t position = 0;
};

// The text of one language: one complete document per time fragment, with
// empty samples over the gaps between them.
class CTtmlTextMediaReader : public CTtmlMediaReader {
public:
    CTtmlTextMediaReader(CTtmlContainerReader* owner, CString* language);
    ~CTtmlTextMediaReader() override;

    int BeginIndex() override;
    int AddSamples(int64_t& horizon, bool& done) override;

private:
    // A sample of the bytes (none for a gap) lasting the ticks.
    int AddSpan(CByteArray* bytes, int64_t ticks);

    CString* language;
};

// Caption bytes carried in the document's data elements, one sample a frame.
class CTtmlCaptionMediaReader : public CTtmlMediaReader {
public:
    CTtmlCaptionMediaReader(CTtmlContainerReader* owner, CTtmlElement* information,
                            CList<CTtmlElement>* data);
    ~CTtmlCaptionMediaReader() override;

    int BeginIndex() override;
    int AddSamples(int64_t& horizon, bool& done) override;

protected:
    // Moves to the next data element when the current one is used up.
    int NextData();
    // The bytes of one frame from the current stream.
    virtual int ReadFrame(CByteArray*& bytes) = 0;
    int64_t FrameDuration() const;
    int64_t TimeScale() const;

    CTtmlElement* information;
    CList<CTtmlElement>* data;
    int next = 0;
    CMemoryStream* stream = nullptr;
};

// Line-21 pairs: four bytes a frame.
class CTtmlC608MediaReader : public CTtmlCaptionMediaReader {
public:
    using CTtmlCaptionMediaReader::CTtmlCaptionMediaReader;
    int BeginIndex() override;

protected:
    int ReadFrame(CByteArray*& bytes) override;
};

// Caption data blocks: a count byte, a reserved byte and count & 0x1F triples a frame.
class CTtmlC708MediaReader : public CTtmlCaptionMediaReader {
public:
    using CTtmlCaptionMediaReader::CTtmlCaptionMediaReader;
    int BeginIndex() override;

protected:
    int ReadFrame(CByteArray*& bytes) override;
};

// Reads a timed-text file as subtitle media: one text medium per language and,
// for a file that carries caption data, a caption medium first.
class CTtmlContainerReader : public CContainerReader {
public:
    static constexpr uint32_t ComponentID = FourCharCode("ttml");

    CTtmlContainerReader();
    ~CTtmlContainerReader() override;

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

    // The caption information element of the head's metadata; null when none.
    CTtmlElement* GetSmpteInformation();
    // The caption data elements; the list stays null when there are none.
    int GetSmpteData(CList<CTtmlElement>*& data);

    CTtmlDocument* GetDocument() const { return document; }
    CTtmlParameters* GetParameters() const { return parameters; }
    // The result the index thread ended with; 0 while it runs.
    int GetIndexResult() const { return indexResult; }

private:
    static void* IndexThread(void* argument);
    int ReadIndex();

    CTtmlDocument* document = nullptr;
    CTtmlParameters* parameters = nullptr;
    TtmlTimeExpression earliest;
    CThread* indexThread = nullptr;
    CList<CTtmlMediaReader>* media;
    std::atomic<int> indexResult{0};
};

namespace ContainerReaderInventory {
// Registers the timed-text reader under the name.
int AddTtmlContainerReader(const char* name);
} // namespace ContainerReaderInventory

} // namespace Orvelle::Kiv
