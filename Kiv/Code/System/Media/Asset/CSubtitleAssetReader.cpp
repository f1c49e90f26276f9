#include "Media/Asset/CSubtitleAssetReader.h"

#include "Console.h"
#include "Media/Asset/CAssetSubtitleReader.h"
#include "Media/CGraphicsContext.h"
#include "Media/CGraphicsContextExtension.h"
#include "Media/CSubtitleProperties.h"
#include "Media/CSubtitleSample.h"
#include "Media/CVideoProperties.h"
#include "Media/Container/CContainer.h"
#include "Media/Indexer/CIndexer.h"
#include "Media/Indexer/CMediaIndexer.h"
#include "Media/PropertyKeys.h"
#include "Media/Subtitle/SubtitleConverter.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <algorithm>

namespace Orvelle::Kiv {

namespace {

// A converter that keeps answering "more" without a picture would hold the reader.
constexpr int MaxEmptyConversions = 100000;

template <typename T> void Drop(T*& object) {
    ReleaseReference(object);
    object = nullptr;
}

} // namespace

// --- the sample ---

CSubtitleAssetSample::~CSubtitleAssetSample() {
    ReleaseReference(sample);
    ReleaseReference(properties);
}

int CSubtitleAssetSample::SetSubtitleSample(CSubtitleProperties* props, CSubtitleSample* value, uint32_t,
                                            int track) {
    AddReference(props);
    AddReference(value);
    ReleaseReference(properties);
    ReleaseReference(sample);
    properties = props;
    sample = value;
    trackIndex = track;
    format = properties != nullptr ? properties->GetFormat() : 0;
    const int64_t at = sample != nullptr ? sample->GetCompositionTime() : 0;
    const int64_t scale = properties != nullptr ? properties->GetTimeScale() : 0;
    time = scale < 1 ? static_cast<double>(at) : static_cast<double>(at) / static_cast<double>(scale);
    return 0;
}

int CSubtitleAssetSample::GetSubtitleSample(CSubtitleSample*& out) const {
    out = AddReference(sample);
    return 0;
}

CSubtitleProperties* CSubtitleAssetSample::GetProperties() const {
    return AddReference(properties);
}

int64_t CSubtitleAssetSample::GetSampleTime() const {
    return sample != nullptr ? sample->GetCompositionTime() : 0;
}

int CSubtitleAssetSample::GetDuration() const {
    return sample != nullptr ? sample->GetDuration() : 0;
}

int CSubtitleAssetSample::GetText(CString*& text) const {
    return CAssetSubtitleReader::GetText(sample, text);
}

bool CSubtitleAssetSample::HasImage() const {
    return CAssetSubtitleReader::HasImage(sample);
}

pxBuffer* CSubtitleAssetSample::CopyImageBufferRef() const {
    return CAssetSubtitleReader::CopyImageBufferRef(sample);
}

// --- the reader ---

CSubtitleAssetReader::CSubtitleAssetReader(CAssetCodecs* inventory, CIndexer* indexer, int index,
                                           uint32_t code)
    : CAssetReader(FourCharCode("sard"), inventory, indexer), subtitleIndex(index), code(code) {
    RObject<CSubtitleIndexer> track(indexer != nullptr ? indexer->GetSubtitleIndexer(index) : nullptr);
    RObject<CSubtitleProperties> properties(track != nullptr ? track->GetProperties() : nullptr);
    if (properties != nullptr) timeScale = properties->GetTimeScale();
}

CSubtitleAssetReader::~CSubtitleAssetReader() {
    if (converter != nullptr) converter->End();
    ReleaseReference(converter);
    ReleaseReference(current);
    ReleaseReference(previous);
    ReleaseReference(pending);
    ReleaseReference(graphicsContext);
    ReleaseReference(sourceProperties);
    ReleaseReference(outputProperties);
    ReleaseReference(subtitleIndexer);
}

int CSubtitleAssetReader::Init(CGraphicsContext* context, int w, int h, int channel) {
    CAutoLock lock(this);
    AddReference(context);
    ReleaseReference(graphicsContext);
    graphicsContext = context;
    width = w;
    height = h;
    captionChannel = channel;
    return 0;
}

int CSubtitleAssetReader::GetProperties(CSubtitleProperties*& out) {
    out = nullptr;
    RObject<CSubtitleIndexer> track(indexer != nullptr ? indexer->GetSubtitleIndexer(subtitleIndex)
                                                       : nullptr);
    out = track != nullptr ? track->GetProperties() : nullptr;
    return out != nullptr ? 0 : RESULT_NULL_POINTER;
}

int CSubtitleAssetReader::Begin() {
    CAutoLock lock(this);
    if (graphicsContext == nullptr) {
        Console::SystemLog(1, "CSubtitleAssetReader::Begin: failed with result %d\n", RESULT_NULL_POINTER);
        return RESULT_NULL_POINTER;
    }
    Drop(subtitleIndexer);
    subtitleIndexer = indexer != nullptr ? indexer->GetSubtitleIndexer(subtitleIndex) : nullptr;
    if (subtitleIndexer == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    RObject<CSubtitleProperties> properties(subtitleIndexer->GetProperties());
    if (properties == nullptr) return RESULT_NULL_POINTER;
    Drop(sourceProperties);
    sourceProperties = new CSubtitleProperties(properties);
    timeScale = sourceProperties->GetTimeScale();
    RObject<CVideoProperties> output(new CVideoProperties());
    output->SetWidth(width);
    output->SetHeight(height);
    output->SetTimeScale(sourceProperties->GetTimeScale());
    output->SetProperty(CodeBookProperty::SubtitleCaptionChannel, int32_t{captionChannel});
    RObject<CGraphicsContextExtension> extension(new CGraphicsContextExtension(graphicsContext));
    int result = output->AddExtension(extension);
    if (result < 0) return result;
    Drop(outputProperties);
    outputProperties = AddReference(output.ObjectPointer());
    result = RebuildConverter();
    if (result < 0) return result;
    nextSample = 0;
    ended = false;
    Drop(previous);
    Drop(current);
    Drop(pending);
    return 0;
}

int CSubtitleAssetReader::RebuildConverter() {
    if (converter != nullptr) converter->End();
    Drop(converter);
    if (sourceProperties == nullptr || graphicsContext == nullptr) return RESULT_NULL_POINTER;
    int result = CAssetSubtitleConverter::ChooseConverter(sourceProperties, CAssetSubtitleConverter::Bitmap,
                                                          converter);
    if (result < 0) return result;
    converter->SetGraphicsContext(graphicsContext);
    result = converter->SetProperty(CodeBookProperty::SubtitleBitmapWidth, int32_t{width});
    if (result >= 0) result = converter->SetProperty(CodeBookProperty::SubtitleBitmapHeight, int32_t{height});
    if (result >= 0)
        result = converter->SetProperty(CodeBookProperty::SubtitleCaptionChannel, int32_t{captionChannel});
    if (result >= 0) result = converter->SetInputProperties(sourceProperties);
    if (result >= 0) result = converter->SetOutputFormat(CAssetSubtitleConverter::Bitmap);
    if (result >= 0) result = converter->Begin();
    if (result < 0) Drop(converter);
    return result < 0 ? result : 0;
}

int CSubtitleAssetReader::End() {
    CAutoLock lock(this);
    if (converter != nullptr) converter->End();
    return 0;
}

int CSubtitleAssetReader::DoSeek(int64_t t) {
    if (subtitleIndexer == nullptr) return RESULT_BAD_ORDER_ERROR;
    int n = -1;
    CSubtitleSample* found = nullptr;
    int result = subtitleIndexer->GetSampleAtTime(t, n, found);
    ReleaseReference(found);
    if (result < 0) return result;
    nextSample = n;
    ended = false;
    Drop(pending);
    return RebuildConverter();
}

int CSubtitleAssetReader::Seek(int64_t t, int, int timeoutMs) {
    CAutoLock lock(this);
    WaitForIndexer wait(timeoutMs);
    // Captions build up before they show: start five seconds early.
    const int64_t from = std::max<int64_t>(0, t - 5 * timeScale);
    int result = DoSeek(from);
    while (result == RESULT_BEYOND_INDEXER_PROGRESS && wait.Wait())
        result = DoSeek(from);
    if (result < 0) return result;
    for (;;) {
        CSubtitleAssetSample* sample = nullptr;
        result = GetNextSubtitleAssetSample(sample, 0);
        if (result < 0) return result;
        if (sample == nullptr) return RESULT_NULL_POINTER;
        if (sample->GetSampleTime() + sample->GetDuration() > t) {
            if (sample->GetSampleTime() <= t) {
                Drop(pending);
                pending = sample;
            } else {
                sample->Release();
            }
            return 0;
        }
        sample->Release();
    }
}

int CSubtitleAssetReader::CreateSubtitleAssetSampleFromSubtitleSample(CSubtitleAssetSample*& out,
                                                                      CSubtitleSample* sample) {
    out = new CSubtitleAssetSample();
    return out->SetSubtitleSample(sourceProperties, sample, 0, subtitleIndex);
}

int CSubtitleAssetReader::Convert(CSubtitleSample*& out) {
    out = nullptr;
    if (converter == nullptr) return RESULT_NULL_POINTER;
    bool more = false;
    int result = converter->Convert(nullptr, out, more);
    for (int empty = 0; result >= 0 && out == nullptr; empty++) {
        if (empty >= MaxEmptyConversions) return RESULT_ERROR;
        if (more) {
            result = converter->Convert(nullptr, out, more);
            continue;
        }
        CSubtitleSample* entry = nullptr;
        result = subtitleIndexer->GetSample(nextSample, entry);
        if (result < 0) {
            ReleaseReference(entry);
            if (result == RESULT_BEYOND_END_OF_SAMPLES) ended = true;
            return result;
        }
        nextSample++;
        RObject<CSubtitleSample> input(new CSubtitleSample(entry));
        input->SetDuration(entry->GetDuration());
        entry->Release();
        RObject<CContainerReader> container(indexer->GetContainerReader());
        if (container == nullptr) return RESULT_NULL_POINTER;
        result = container->ReadSubtitleData(subtitleIndex, input);
        if (result >= 0) result = converter->Convert(input, out, more);
    }
    if (result < 0) Drop(out);
    return result < 0 ? result : 0;
}

void CSubtitleAssetReader::Hand(CSubtitleAssetSample* sample) {
    Drop(previous);
    previous = current;
    current = AddReference(sample);
}

int CSubtitleAssetReader::GetNextSubtitleAssetSample(CSubtitleAssetSample*& out, int) {
    out = nullptr;
    CAutoLock lock(this);
    if (pending != nullptr) {
        out = pending;
        pending = nullptr;
        Hand(out);
        return 0;
    }
    if (subtitleIndexer == nullptr || converter == nullptr) return RESULT_BAD_ORDER_ERROR;
    if (ended) return RESULT_BEYOND_END_OF_SAMPLES;
    CSubtitleSample* picture = nullptr;
    int result = Convert(picture);
    RObject<CSubtitleSample> held(picture);
    if (result < 0) return result;
    if (picture == nullptr) return RESULT_NULL_POINTER;
    result = CreateSubtitleAssetSampleFromSubtitleSample(out, picture);
    if (result < 0) {
        Drop(out);
        return result;
    }
    Hand(out);
    return 0;
}

int CSubtitleAssetReader::GetSubtitleAssetSampleForTime(int64_t t, CSubtitleAssetSample*& out, int mode) {
    out = nullptr;
    CAutoLock lock(this);
    if (current != nullptr) {
        const int64_t cs = current->GetSampleTime();
        const int64_t ce = cs + current->GetDuration();
        if (cs <= t && t < ce) {
            out = AddReference(current);
            return 0;
        }
        if (previous != nullptr) {
            const int64_t pe = previous->GetSampleTime() + previous->GetDuration();
            if (t >= pe && t < cs) {
                out = AddReference(current);
                return 0;
            }
        }
        if (t >= cs && t - ce <= 10 * timeScale) {
            for (;;) {
                CSubtitleAssetSample* sample = nullptr;
                const int result = GetNextSubtitleAssetSample(sample, mode);
                if (result < 0) return result;
                if (sample == nullptr) return RESULT_NULL_POINTER;
                if (sample->GetSampleTime() + sample->GetDuration() > t) {
                    out = sample;
                    return 0;
                }
                sample->Release();
            }
        }
    }
    // Before the current picture, or far after it: seek.
    const int result = Seek(t, mode, 0);
    if (result < 0) return result;
    return GetNextSubtitleAssetSample(out, mode);
}

} // namespace Orvelle::Kiv
