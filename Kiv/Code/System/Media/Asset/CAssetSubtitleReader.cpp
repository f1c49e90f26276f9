#include "Media/Asset/CAssetSubtitleReader.h"

#include "CList.h"
#include "CString.h"
#include "CValueList.h"
#include "Console.h"
#include "Media/Asset/CAssetReader2.h"
#include "Media/CCoreVideoSurface.h"
#include "Media/CGraphicsContext.h"
#include "Media/CGraphicsSurfaceDataReference.h"
#include "Media/CSubtitleProperties.h"
#include "Media/CSubtitleSample.h"
#include "Media/Container/CContainer.h"
#include "Media/Indexer/CMediaIndexer.h"
#include "Media/Subtitle/SubtitleConverter.h"
#include "Media/Subtitle/SubtitleConverterInventory.h"
#include "Media/Subtitle/SubtitleGraphicsDataReference.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"
#include "corevideo/pxPixelBuffer.h"

#include <algorithm>
#include <string>

namespace Orvelle::Kiv {

namespace {

// A converter that keeps answering "more" without ever handing out a sample
// would hold the reader for ever.
constexpr int MaxEmptyConversions = 100000;

void Drop(CSubtitleSample*& sample) {
    ReleaseReference(sample);
    sample = nullptr;
}

std::string CodeText(uint32_t code) {
    return {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
}

} // namespace

// --- any subtitle reader ---

int CAssetSubtitleReader::ReadSampleAtTime(int64_t time, CSubtitleSample*& sample) {
    sample = nullptr;
    const int result = Seek(time);
    if (result < 0) return result;
    const int read = ReadSample(sample);
    return read < 0 ? read : 0;
}

int CAssetSubtitleReader::GetText(CSubtitleSample* sample, CString*& text) {
    text = nullptr;
    if (sample == nullptr) return RESULT_NULL_POINTER;
    return sample->GetProperty("text", text);
}

bool CAssetSubtitleReader::HasImage(CSubtitleSample* sample) {
    pxBuffer* buffer = CopyImageBufferRef(sample);
    pxBufferRelease(buffer);
    return buffer != nullptr;
}

pxBuffer* CAssetSubtitleReader::CopyImageBufferRef(CSubtitleSample* sample) {
    if (sample == nullptr) return nullptr;
    RObject<CMediaSampleDataReference> reference(sample->GetDataReference());
    if (reference == nullptr) return nullptr;
    if (reference->IsType(FourCharCode("sgdr"))) {
        CMediaSampleDataReference* drawn = nullptr;
        if (static_cast<CSubtitleGraphicsDataReference*>(reference.ObjectPointer())->Render(drawn) < 0 ||
            drawn == nullptr) {
            ReleaseReference(drawn);
            return nullptr;
        }
        reference = drawn;
    }
    if (!reference->IsType(FourCharCode("gsdr"))) return nullptr;
    RObject<CGraphicsSurface> surface(
        static_cast<CGraphicsSurfaceDataReference*>(reference.ObjectPointer())->GetSurface());
    if (surface == nullptr || !surface->IsType(FourCharCode("cvs "))) return nullptr;
    return static_cast<CCoreVideoSurface*>(surface.ObjectPointer())->GetPixelBuffer();
}

// --- a subtitle track through the index ---

CAssetSubtitleIndexer::CAssetSubtitleIndexer(CAssetReader2* reader, int index)
    : CAssetSubtitleReader(FourCharCode("asid")), reader(AddReference(reader)), index(index),
      indexer(reader != nullptr ? reader->GetSubtitleIndexer(index) : nullptr) {}

CAssetSubtitleIndexer::~CAssetSubtitleIndexer() {
    ReleaseReference(indexer);
    ReleaseReference(reader);
}

CSubtitleProperties* CAssetSubtitleIndexer::GetProperties() {
    CAutoLock lock(this);
    return indexer != nullptr ? indexer->GetProperties() : nullptr;
}

int64_t CAssetSubtitleIndexer::GetTimeScale() {
    RObject<CSubtitleProperties> properties(GetProperties());
    return properties != nullptr ? properties->GetTimeScale() : 0;
}

bool CAssetSubtitleIndexer::GetIndexerCompleted() {
    CAutoLock lock(this);
    return indexer != nullptr && indexer->IsComplete();
}

int64_t CAssetSubtitleIndexer::GetDuration() {
    CAutoLock lock(this);
    return indexer != nullptr ? indexer->GetDuration() : 0;
}

int64_t CAssetSubtitleIndexer::GetTime() {
    CAutoLock lock(this);
    return time;
}

int CAssetSubtitleIndexer::Begin() {
    CAutoLock lock(this);
    return indexer != nullptr ? 0 : RESULT_INDEX_OUT_OF_RANGE;
}

int CAssetSubtitleIndexer::End() {
    return 0;
}

int CAssetSubtitleIndexer::Seek(int64_t t) {
    CAutoLock lock(this);
    if (indexer == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    int n = -1;
    CSubtitleSample* found = nullptr;
    const int result = indexer->GetSampleAtTime(t, n, found);
    if (result < 0) {
        ReleaseReference(found);
        return result;
    }
    if (found == nullptr) return RESULT_NULL_POINTER;
    next = n;
    time = found->GetCompositionTime();
    found->Release();
    return 0;
}

int CAssetSubtitleIndexer::ReadSample(CSubtitleSample*& sample) {
    sample = nullptr;
    CAutoLock lock(this);
    if (indexer == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    RObject<CContainerReader> container(reader->GetContainerReader());
    if (container == nullptr) return RESULT_NULL_POINTER;
    CSubtitleSample* entry = nullptr;
    const int result = indexer->GetSample(next++, entry);
    if (result < 0) {
        ReleaseReference(entry);
        return result;
    }
    if (entry == nullptr) return RESULT_NULL_POINTER;
    // The index keeps its light entry; the bytes go into a copy.
    auto* copy = new CSubtitleSample(entry);
    copy->SetDuration(entry->GetDuration());
    entry->Release();
    const int loaded = container->ReadSubtitleData(index, copy);
    if (loaded < 0) {
        copy->Release();
        return loaded;
    }
    sample = copy;
    return 0;
}

// --- converting another reader ---

CAssetSubtitleConverter::CAssetSubtitleConverter(CAssetSubtitleReader* source)
    : CAssetSubtitleReader(FourCharCode("ascv")), source(AddReference(source)) {}

CAssetSubtitleConverter::~CAssetSubtitleConverter() {
    if (converter != nullptr) converter->End();
    ReleaseReference(converter);
    ReleaseReference(current);
    ReleaseReference(next);
    ReleaseReference(graphicsContext);
    ReleaseReference(source);
}

CSubtitleProperties* CAssetSubtitleConverter::GetProperties() {
    CAutoLock lock(this);
    if (converter == nullptr) return nullptr;
    return new CSubtitleProperties(converter->GetOutputProperties());
}

int64_t CAssetSubtitleConverter::GetTimeScale() {
    CAutoLock lock(this);
    if (source == nullptr) return 0;
    RObject<CSubtitleProperties> properties(source->GetProperties());
    return properties != nullptr ? properties->GetTimeScale() : 0;
}

bool CAssetSubtitleConverter::GetIndexerCompleted() {
    CAutoLock lock(this);
    return source != nullptr && source->GetIndexerCompleted();
}

int64_t CAssetSubtitleConverter::GetDuration() {
    CAutoLock lock(this);
    return source != nullptr ? source->GetDuration() : 0;
}

int64_t CAssetSubtitleConverter::GetTime() {
    CAutoLock lock(this);
    return current != nullptr ? current->GetCompositionTime() : 0;
}

CGraphicsContext* CAssetSubtitleConverter::GetGraphicsContext() {
    CAutoLock lock(this);
    return AddReference(graphicsContext);
}

int CAssetSubtitleConverter::SetGraphicsContext(CGraphicsContext* context) {
    CAutoLock lock(this);
    AddReference(context);
    ReleaseReference(graphicsContext);
    graphicsContext = context;
    return 0;
}

int CAssetSubtitleConverter::SetOutputFormat(uint32_t format) {
    CAutoLock lock(this);
    if (format != Bitmap) return RESULT_NOT_SUPPORTED;
    outputFormat = format;
    return 0;
}

int CAssetSubtitleConverter::Begin() {
    CAutoLock lock(this);
    if (source == nullptr) return RESULT_NULL_POINTER;
    const int result = source->Begin();
    if (result < 0) return result;
    Drop(current);
    Drop(next);
    return Seek(0);
}

int CAssetSubtitleConverter::End() {
    CAutoLock lock(this);
    if (converter != nullptr) converter->End();
    ReleaseReference(converter);
    converter = nullptr;
    return 0;
}

int CAssetSubtitleConverter::BeginConverter() {
    if (source == nullptr) return RESULT_NULL_POINTER;
    if (converter != nullptr) converter->End();
    ReleaseReference(converter);
    converter = nullptr;
    RObject<CSubtitleProperties> properties(source->GetProperties());
    if (properties == nullptr) return RESULT_NULL_POINTER;
    RObject<CList<CSubtitleConverter>> valid(CSubtitleConverterInventory::GetValidComponents(properties));
    for (int i = 0; converter == nullptr && i < valid->GetCount(); i++) {
        RObject<CSubtitleConverter> candidate(valid->Get(i));
        RObject<CValueList<unsigned int>> outputs(candidate->GetOutputFormats());
        if (outputs != nullptr && outputs->ContainsValue(outputFormat))
            converter = AddReference(candidate.ObjectPointer());
    }
    if (converter == nullptr) {
        Console::SystemLog(1,
                           "CAssetSubtitleConverter::BeginConverter::unable to convert from '%s' to '%s'\n",
                           CodeText(properties->GetFormat()).c_str(), CodeText(outputFormat).c_str());
        return RESULT_NOT_SUPPORTED;
    }
    converter->SetGraphicsContext(graphicsContext);
    int result = converter->SetProperties(this);
    if (result >= 0) result = converter->SetInputProperties(properties);
    if (result >= 0) result = converter->SetOutputFormat(Bitmap);
    if (result >= 0) result = converter->Begin();
    return result < 0 ? result : 0;
}

int CAssetSubtitleConverter::Convert(CSubtitleSample*& out) {
    out = nullptr;
    if (converter == nullptr) return RESULT_NULL_POINTER;
    bool more = false;
    int result = converter->Convert(nullptr, out, more);
    for (int empty = 0; result >= 0 && out == nullptr; empty++) {
        if (empty >= MaxEmptyConversions) return RESULT_ERROR;
        if (!more) {
            CSubtitleSample* input = nullptr;
            source->ReadSample(input);
            if (input == nullptr) return 0;
            result = converter->Convert(input, out, more);
            input->Release();
        } else {
            result = converter->Convert(nullptr, out, more);
        }
    }
    if (result < 0) {
        Drop(out);
        return result;
    }
    return 0;
}

bool CAssetSubtitleConverter::Spans(CSubtitleSample* sample, int64_t t) const {
    if (sample == nullptr) return false;
    const int64_t start = sample->GetCompositionTime();
    return start <= t && t < start + sample->GetDuration();
}

int CAssetSubtitleConverter::Seek(int64_t t) {
    CAutoLock lock(this);
    if (source == nullptr) return RESULT_NULL_POINTER;
    if (converter != nullptr && Spans(current, t)) return 0;
    if (converter != nullptr && Spans(next, t)) {
        Drop(current);
        current = next;
        next = nullptr;
        return Convert(next);
    }
    Drop(current);
    Drop(next);
    RObject<CSubtitleProperties> properties(source->GetProperties());
    const int64_t scale = properties != nullptr ? properties->GetTimeScale() : 0;
    // Captions and cues build up before they show: start well before the target.
    const int sought = source->Seek(std::max<int64_t>(0, t - 10 * scale));
    int result = BeginConverter();
    if (result < 0) return result;
    // Past the end of the track there is simply nothing to show.
    if (sought == RESULT_BEYOND_END_OF_SAMPLES) return 0;
    if (sought < 0) return sought;
    for (;;) {
        CSubtitleSample* sample = nullptr;
        result = Convert(sample);
        if (result < 0 || sample == nullptr) return result;
        if (sample->GetCompositionTime() + sample->GetDuration() > t) {
            current = sample;
            return Convert(next);
        }
        sample->Release();
    }
}

int CAssetSubtitleConverter::ReadSample(CSubtitleSample*& sample) {
    sample = nullptr;
    CAutoLock lock(this);
    if (converter == nullptr) return RESULT_NULL_POINTER;
    sample = current;
    current = next;
    next = nullptr;
    if (current == nullptr) return 0;
    return Convert(next);
}

} // namespace Orvelle::Kiv
