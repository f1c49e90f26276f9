#include "Media/Ttml/TtmlContainerReader.h"

#include "CByteArray.h"
#include "CList.h"
#include "CMemoryStream.h"
#include "CStream.h"
#include "CString.h"
#include "CThread.h"
#include "CValueList.h"
#include "CXmlDocument.h"
#include "CXmlElement.h"
#include "ComponentCatalogue.h"
#include "Console.h"
#include "Media/CBufferDataReference.h"
#include "Media/CMediaProperties.h"
#include "Media/CSubtitleProperties.h"
#include "Media/CSubtitleSample.h"
#include "Media/Container/CContainerInventories.h"
#include "RObject.h"
#include "Result.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace Orvelle::Kiv {

namespace {

[[maybe_unused]] const bool ttmlReaderAdded =
    ComponentCatalogue::AddClass<CContainerReader, CTtmlContainerReader>(ComponentKind::ContainerReader);

constexpr uint32_t kFormatText = FourCharCode("ttml");
constexpr uint32_t kFormat608 = FourCharCode("c608");
constexpr uint32_t kFormat708 = FourCharCode("c708");

// A language tag's primary subtag as the packed three-letter code.
unsigned short PackedLanguage(const CString* language, bool onlyAfterFirst) {
    if (language == nullptr) return 0;
    std::string text = language->GetChars();
    const size_t dash = text.find('-');
    if (dash != std::string::npos && (!onlyAfterFirst || dash >= 1)) text.resize(dash);
    return CMediaProperties::ConvertToAlpha3IfAlpha2(text.c_str());
}

// Text of the standard Base64 alphabet, padding and white space only; the
// decoder itself takes any character.
bool IsBase64(const CString* text) {
    if (CString::IsNullOrWhiteSpace(text)) return false;
    for (const char* c = text->GetChars(); *c != '\0'; ++c) {
        const bool letter = (*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9');
        if (!letter && std::strchr("+/= \t\r\n", *c) == nullptr) return false;
    }
    return true;
}

// Sample durations are 32-bit tick counts.
int Duration(int64_t ticks) {
    return static_cast<int>(std::clamp<int64_t>(ticks, 0, INT_MAX));
}

} // namespace

// ---- Media

CTtmlMediaReader::CTtmlMediaReader(CTtmlContainerReader* owner)
    : CContainerMediaReader(owner), container(owner) {}

CTtmlMediaReader::~CTtmlMediaReader() {
    ReleaseReference(properties);
}

CSubtitleProperties* CTtmlMediaReader::GetProperties() const {
    return AddReference(properties);
}

int CTtmlMediaReader::BeginIndex() {
    const int result = CContainerMediaReader::BeginIndex();
    if (ResultFailed(result)) return result;
    ReleaseReference(properties);
    properties = new CSubtitleProperties();
    position = 0;
    return RESULT_OK;
}

CTtmlTextMediaReader::CTtmlTextMediaReader(CTtmlContainerReader* owner, CString* text)
    : CTtmlMediaReader(owner), language(AddReference(text)) {}

CTtmlTextMediaReader::~CTtmlTextMediaReader() {
    ReleaseReference(language);
}

int CTtmlTextMediaReader::BeginIndex() {
    int result = CTtmlMediaReader::BeginIndex();
    if (ResultFailed(result)) return result;
    if (ResultFailed(result = properties->SetTimeScale(container->GetParameters()->GetTimeScale())))
        return result;
    if (ResultFailed(result = properties->SetFormat(kFormatText))) return result;
    if (ResultFailed(result = properties->SetBitRate(0))) return result;
    if (ResultFailed(result = properties->SetDuration(container->GetDocument()->GetEnd()))) return result;
    return properties->SetLanguage(PackedLanguage(language, false));
}

int CTtmlTextMediaReader::AddSamples(int64_t& horizon, bool& done) {
    if (position > horizon) return RESULT_OK;
    CTtmlDocument* document = container->GetDocument();
    int64_t start = 0, end = 0;
    if (!document->GetFragmentInterval(language, position, start, end)) return RESULT_OK;
    done = false;
    int result;
    if (start > position && ResultFailed(result = AddSpan(nullptr, start - position))) return result;
    RObject<CXmlDocument> fragment = CXmlDocument::Create();
    if (fragment == nullptr) return RESULT_NULL_POINTER;
    if (ResultFailed(result = document->Write(language, start, end, fragment))) return result;
    RObject<CByteArray> bytes = fragment->GetBytes();
    if (bytes == nullptr) return RESULT_NULL_POINTER;
    if (ResultFailed(result = AddSpan(bytes, end - start))) return result;
    position = end;
    horizon = std::max(horizon, end);
    return RESULT_OK;
}

int CTtmlTextMediaReader::AddSpan(CByteArray* bytes, int64_t ticks) {
    // Durations are 32-bit: a longer span (minutes at a tick rate of
    // megahertz) goes out as several samples, so that the times the
    // durations add up to stay those of the document.
    while (ticks > 0) {
        const int duration = Duration(ticks);
        RObject<CSubtitleSample> sample = new CSubtitleSample(duration);
        if (bytes != nullptr) {
            RObject<CBufferDataReference> reference = new CBufferDataReference(bytes);
            sample->SetDataReference(reference);
        }
        const int result = AddSample(sample);
        if (ResultFailed(result)) return result;
        ticks -= duration;
    }
    return RESULT_OK;
}

CTtmlCaptionMediaReader::CTtmlCaptionMediaReader(CTtmlContainerReader* owner, CTtmlElement* info,
                                                 CList<CTtmlElement>* elements)
    : CTtmlMediaReader(owner), information(AddReference(info)), data(AddReference(elements)) {}

CTtmlCaptionMediaReader::~CTtmlCaptionMediaReader() {
    ReleaseReference(stream);
    ReleaseReference(data);
    ReleaseReference(information);
}

// A document without its own clock carries NTSC captions.
int64_t CTtmlCaptionMediaReader::TimeScale() const {
    const int64_t scale = container->GetParameters()->GetTimeScale();
    return scale == 1000 ? 30000 : scale;
}

int64_t CTtmlCaptionMediaReader::FrameDuration() const {
    CTtmlParameters* parameters = container->GetParameters();
    return parameters->GetTimeScale() == 1000 ? 1001 : parameters->GetFrameDuration();
}

int CTtmlCaptionMediaReader::BeginIndex() {
    int result = CTtmlMediaReader::BeginIndex();
    if (ResultFailed(result)) return result;
    const int64_t scale = container->GetParameters()->GetTimeScale();
    const int64_t end = container->GetDocument()->GetEnd();
    if (ResultFailed(result = properties->SetTimeScale(TimeScale()))) return result;
    if (ResultFailed(result = properties->SetDuration(scale == 1000 ? end * 30000 / 1000 : end)))
        return result;
    RObject<CString> language = information->GetLanguage();
    if (ResultFailed(result = properties->SetLanguage(PackedLanguage(language, true)))) return result;
    next = 0;
    return RESULT_OK;
}

int CTtmlCaptionMediaReader::NextData() {
    if (stream != nullptr && stream->GetPosition() < stream->GetLength()) return RESULT_OK;
    ReleaseReference(stream);
    stream = nullptr;
    if (data == nullptr) return RESULT_OK;
    RObject<CTtmlElement> element = data->Get(next++);
    if (element == nullptr) {
        const int result = AddSample(nullptr);
        if (ResultFailed(result)) return result;
        data->Release();
        data = nullptr;
        return RESULT_OK;
    }
    RObject<CXmlElement> xml = element->GetXmlElement();
    RObject<CString> text = xml->GetValue();
    RObject<CByteArray> bytes = IsBase64(text) ? xml->GetValueAsBase64Binary() : nullptr;
    if (bytes == nullptr) {
        Console::SystemLog(1, "CTtmlCaptionMediaReader::AddSamples: caption data is not Base64\n");
        return RESULT_NULL_POINTER;
    }
    stream = new CMemoryStream(bytes);
    return RESULT_OK;
}

int CTtmlCaptionMediaReader::AddSamples(int64_t& horizon, bool& done) {
    if (position > horizon) return RESULT_OK;
    int result;
    // A data element without bytes gives way to the next at once.
    do {
        if (ResultFailed(result = NextData())) return result;
    } while (stream != nullptr && stream->GetPosition() >= stream->GetLength());
    const int64_t duration = FrameDuration();
    const int64_t scale = TimeScale();
    while (stream != nullptr && stream->GetPosition() < stream->GetLength()) {
        done = false;
        if (position > horizon + scale) break;
        RObject<CByteArray> bytes;
        if (ResultFailed(result = ReadFrame(*&bytes))) return result;
        RObject<CSubtitleSample> sample = new CSubtitleSample(Duration(duration));
        RObject<CBufferDataReference> reference = new CBufferDataReference(bytes);
        sample->SetDataReference(reference);
        if (ResultFailed(result = AddSample(sample))) return result;
        position += duration;
    }
    horizon = std::max(horizon, position);
    return RESULT_OK;
}

int CTtmlC608MediaReader::BeginIndex() {
    int result = CTtmlCaptionMediaReader::BeginIndex();
    if (ResultFailed(result)) return result;
    if (ResultFailed(result = properties->SetFormat(kFormat608))) return result;
    return properties->SetBitRate(960);
}

int CTtmlC608MediaReader::ReadFrame(CByteArray*& bytes) {
    bytes = new CByteArray(4);
    if (stream->Read(bytes->GetData(), 4) != 4) {
        Console::SystemLog(1, "CTtmlC608MediaReader::AddSamples: caption data ends inside a frame\n");
        return RESULT_FORMAT_ERROR;
    }
    return RESULT_OK;
}

int CTtmlC708MediaReader::BeginIndex() {
    int result = CTtmlCaptionMediaReader::BeginIndex();
    if (ResultFailed(result)) return result;
    if (ResultFailed(result = properties->SetFormat(kFormat708))) return result;
    return properties->SetBitRate(9600);
}

int CTtmlC708MediaReader::ReadFrame(CByteArray*& bytes) {
    unsigned char header[2];
    if (stream->Read(header, 2) == 2) {
        const int triples = header[0] & 0x1F;
        bytes = new CByteArray(2 + 3 * triples);
        std::memcpy(bytes->GetData(), header, 2);
        if (triples == 0 || stream->Read(bytes->GetData() + 2, 3 * triples) == 3 * triples) return RESULT_OK;
    }
    Console::SystemLog(1, "CTtmlC708MediaReader::AddSamples: caption data ends inside a block\n");
    return RESULT_FORMAT_ERROR;
}

// ---- Container

CTtmlContainerReader::CTtmlContainerReader()
    : CContainerReader(ComponentID), media(new CList<CTtmlMediaReader>()) {}

CTtmlContainerReader::~CTtmlContainerReader() {
    if (indexThread != nullptr) {
        SetReady(false);
        indexThread->Join();
    }
    ReleaseReference(document);
    ReleaseReference(parameters);
    media->Release();
    ReleaseReference(indexThread);
}

int CTtmlContainerReader::Register(const char* name) {
    return CContainerReaderInventory::Inventory::AddComponent<CTtmlContainerReader>(name);
}

int ContainerReaderInventory::AddTtmlContainerReader(const char* name) {
    return CTtmlContainerReader::Register(name);
}

int CTtmlContainerReader::Validate(CStream* probed) {
    // Enough for a licence comment and an XML declaration before the root.
    unsigned char buffer[4097] = {};
    const int read = probed->Read(buffer, 4096);
    if (read < 0) return read;
    return CTtmlDocument::StartsWithRoot(buffer, static_cast<size_t>(read)) ? 128 : 0;
}

CValueList<uint32_t>* CTtmlContainerReader::GetSubtitleFormats() {
    auto* list = new CValueList<uint32_t>();
    list->AddValue(kFormatText);
    list->AddValue(kFormat608);
    list->AddValue(kFormat708);
    return list;
}

int CTtmlContainerReader::GetSubtitleMediaCount() {
    return media->GetCount();
}

CSubtitleProperties* CTtmlContainerReader::GetSubtitleProperties(int index) {
    RObject<CTtmlMediaReader> medium = media->Get(index);
    return medium != nullptr ? medium->GetProperties() : nullptr;
}

bool CTtmlContainerReader::IsSubtitleReady(int index) {
    RObject<CTtmlMediaReader> medium = media->Get(index);
    return medium != nullptr && medium->IsReady();
}

int CTtmlContainerReader::ReadSubtitleSample(int index, CSubtitleSample*& sample) {
    sample = nullptr;
    RObject<CTtmlMediaReader> medium = media->Get(index);
    if (medium == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    CMediaSample* next = nullptr;
    const int result = medium->GetSample(next);
    sample = static_cast<CSubtitleSample*>(next);
    return result;
}

CTtmlElement* CTtmlContainerReader::GetSmpteInformation() {
    if (document == nullptr) return nullptr;
    RObject<CTtmlElement> head = document->GetElement(CTtmlElement::KindHead);
    if (head == nullptr) return nullptr;
    RObject<CTtmlElement> metadata = head->GetElement(CTtmlElement::KindMetadata);
    if (metadata == nullptr) return nullptr;
    CTtmlElement* information = metadata->GetElement(CSmpteTtmlDocument::NamespaceUri2010, "information");
    if (information == nullptr)
        information = metadata->GetElement(CSmpteTtmlDocument::NamespaceUri2013, "information");
    return information;
}

int CTtmlContainerReader::GetSmpteData(CList<CTtmlElement>*& data) {
    data = nullptr;
    if (document == nullptr) return RESULT_OK;
    auto collect = [&data](CTtmlElement* holder) {
        RObject<CList<CTtmlElement>> metadata;
        holder->GetElements(CTtmlElement::KindMetadata, *&metadata);
        for (int i = 0; i < metadata->GetCount(); ++i) {
            RObject<CTtmlElement> each = metadata->Get(i);
            RObject<CTtmlElement> found = each->GetElement(CSmpteTtmlDocument::NamespaceUri2010, "data");
            if (found == nullptr) found = each->GetElement(CSmpteTtmlDocument::NamespaceUri2013, "data");
            if (found == nullptr) continue;
            if (data == nullptr) data = new CList<CTtmlElement>();
            data->Add(found);
        }
    };
    RObject<CTtmlElement> head = document->GetElement(CTtmlElement::KindHead);
    if (head != nullptr) collect(head);
    RObject<CTtmlElement> body = document->GetElement(CTtmlElement::KindBody);
    if (body != nullptr) {
        RObject<CList<CTtmlElement>> divs;
        body->GetElements(CTtmlElement::KindDiv, *&divs);
        for (int i = 0; i < divs->GetCount(); ++i) {
            RObject<CTtmlElement> div = divs->Get(i);
            collect(div);
        }
    }
    return RESULT_OK;
}

int CTtmlContainerReader::BeginIndex() {
    // A second start first stops the thread that works on the media it replaces.
    if (indexThread != nullptr) {
        SetReady(false);
        indexThread->Join();
        indexThread->Release();
        indexThread = nullptr;
    }
    RObject<CStream> stream;
    int result = OpenStream(*&stream);
    if (ResultFailed(result)) return result;
    const int64_t length = stream->GetLength();
    if (length < 0 || length > INT_MAX) return RESULT_ARGUMENT_OUT_OF_RANGE;
    RObject<CByteArray> bytes = new CByteArray(static_cast<int>(length));
    for (int done = 0; done < length;) {
        const int read = stream->Read(bytes->GetData() + done, static_cast<int>(length) - done);
        if (read < 0) return read;
        if (read == 0) return RESULT_END_OF_STREAM;
        done += read;
    }
    RObject<CXmlDocument> xml = CXmlDocument::CreateWithBytes(bytes);
    if (xml == nullptr) return RESULT_NULL_POINTER;
    ReleaseReference(document);
    document = nullptr;
    if (ResultFailed(result = CTtmlDocument::Create(xml, document))) return result;
    ReleaseReference(parameters);
    parameters = nullptr;
    if (ResultFailed(result = document->GetParameters(parameters))) return result;
    if (ResultFailed(result = document->GetTiming(earliest))) return result;
    RObject<CList<CString>> languages;
    if (ResultFailed(result = document->GetLanguages(*&languages))) return result;
    media->Clear();

    RObject<CTtmlElement> information = GetSmpteInformation();
    if (information != nullptr) {
        RObject<CList<CTtmlElement>> data;
        if (ResultFailed(result = GetSmpteData(*&data))) return result;
        if (data != nullptr) {
            RObject<CXmlElement> xmlInformation = information->GetXmlElement();
            RObject<CString> origin = xmlInformation->GetAttribute("origin");
            RObject<CTtmlCaptionMediaReader> caption;
            if (CString::Equals(origin, CSmpteTtmlDocument::NamespaceUri2010C608) ||
                CString::Equals(origin, CSmpteTtmlDocument::NamespaceUri2013C608))
                caption = new CTtmlC608MediaReader(this, information, data);
            else if (CString::Equals(origin, CSmpteTtmlDocument::NamespaceUri2013C708))
                caption = new CTtmlC708MediaReader(this, information, data);
            if (caption != nullptr) {
                if (ResultFailed(result = caption->BeginIndex())) return result;
                media->Add(caption);
            }
        }
    }
    for (int i = 0, count = languages->GetCount(); i < count; ++i) {
        RObject<CString> language = languages->Get(i);
        if (language->IsNullOrEmpty() && count >= 2) continue;
        RObject<CTtmlTextMediaReader> text = new CTtmlTextMediaReader(this, language);
        if (ResultFailed(result = text->BeginIndex())) return result;
        media->Add(text);
    }

    ReleaseReference(indexThread);
    indexThread = nullptr;
    indexResult = 0;
    if (ResultFailed(result = SetReady(true))) return result;
    indexThread = new CThread(&CTtmlContainerReader::IndexThread);
    result = indexThread->Start(this);
    return result < 0 ? result : 0;
}

void* CTtmlContainerReader::IndexThread(void* argument) {
    auto* reader = static_cast<CTtmlContainerReader*>(argument);
    Console::SystemLog(5, "CTtmlContainerReader::ReadIndex: thread started\n");
    const int result = reader->ReadIndex();
    reader->indexResult = result;
    for (int i = 0; i < reader->media->GetCount(); ++i) {
        RObject<CTtmlMediaReader> medium = reader->media->Get(i);
        medium->AddSample(nullptr);
    }
    reader->SetReady(false);
    Console::SystemLog(5, "CTtmlContainerReader::ReadIndex: thread exiting with result: %d\n", result);
    return CThread::ConvertResultToThreadResult(result);
}

int CTtmlContainerReader::ReadIndex() {
    int64_t horizon = 0;
    for (;;) {
        bool done = true;
        for (int i = 0; i < media->GetCount(); ++i) {
            RObject<CTtmlMediaReader> medium = media->Get(i);
            const int result = medium->AddSamples(horizon, done);
            if (ResultFailed(result)) return result;
        }
        if (done) return RESULT_OK;
    }
}

int CTtmlContainerReader::EndIndex() {
    int result = SetReady(false);
    if (ResultFailed(result)) return result;
    if (indexThread != nullptr) {
        result = indexThread->Join();
        indexThread->Release();
        indexThread = nullptr;
        if (ResultFailed(result)) return result;
    }
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
