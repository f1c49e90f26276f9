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
#include "CByteArray.h"
#include "Media/CBufferDataReference.h"
#include "Media/CMetadata.h"
#include "Media/CSubtitleSample.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Metadata/CC608Metadata.h"
#include "Media/Metadata/CC708Caption.h"
#include "Media/Metadata/CC708Metadata.h"
#include "Media/Metadata/CMetadataDeformatter.h"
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
#include <cstring>
#include <utility>
#include <vector>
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

// --- captions of a video track ---

void CAssetCaptionIndexer::Group::Clear() {
    for (CSubtitleSample* sample : samples)
        sample->Release();
    samples.clear();
    position = 0;
}

bool CAssetCaptionIndexer::Group::Spans(int64_t t) const {
    for (CSubtitleSample* sample : samples) {
        const int64_t start = sample->GetCompositionTime();
        if (start <= t && t < start + sample->GetDuration()) return true;
    }
    return false;
}

CAssetCaptionIndexer::CAssetCaptionIndexer(CAssetReader2* reader, int videoIndex)
    : CAssetSubtitleReader(FourCharCode("acid")), reader(AddReference(reader)), index(videoIndex),
      indexer(reader != nullptr ? reader->GetVideoIndexer(videoIndex) : nullptr) {}

CAssetCaptionIndexer::~CAssetCaptionIndexer() {
    current.Clear();
    next.Clear();
    ReleaseReference(deformatter);
    ReleaseReference(properties);
    ReleaseReference(indexer);
    ReleaseReference(reader);
}

CSubtitleProperties* CAssetCaptionIndexer::GetProperties() {
    CAutoLock lock(this);
    return AddReference(properties);
}

int64_t CAssetCaptionIndexer::GetTimeScale() {
    CAutoLock lock(this);
    return properties != nullptr ? properties->GetTimeScale() : 0;
}

bool CAssetCaptionIndexer::GetIndexerCompleted() {
    CAutoLock lock(this);
    return indexer != nullptr && indexer->IsComplete();
}

int64_t CAssetCaptionIndexer::GetDuration() {
    CAutoLock lock(this);
    return indexer != nullptr ? indexer->GetDuration() : 0;
}

int64_t CAssetCaptionIndexer::GetTime() {
    return 0;
}

int CAssetCaptionIndexer::Begin() {
    CAutoLock lock(this);
    if (indexer == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    RObject<CVideoProperties> video(indexer->GetProperties());
    if (video == nullptr) return RESULT_NULL_POINTER;
    RObject<CSubtitleProperties> made(new CSubtitleProperties());
    int result = made->SetFormat(FourCharCode("c708"));
    if (result >= 0) result = made->SetTimeScale(video->GetTimeScale());
    RObject<CCaptionProperties> caption(new CCaptionProperties(video->GetFrameDuration()));
    if (result >= 0) result = made->AddExtension(caption);
    RObject<CByteArray> search(GetProperty("subtitle.caption.search"));
    if (result >= 0 && search != nullptr) result = made->SetProperty("subtitle.caption.search", search);
    if (result < 0) return result;
    RObject<CMetadataDeformatter> actions(new CMetadataDeformatter());
    if (search != nullptr) {
        const unsigned char* bytes = search->GetData();
        for (int at = 0; result >= 0 && at + 8 <= search->GetLength(); at += 8) {
            uint32_t pair[2];
            memcpy(pair, bytes + at, 8);
            if (pair[0] == 0) break;
            result = actions->AddAction(pair[0], pair[1]);
        }
    } else {
        result = CC708Metadata::AddDeformatterActions(actions);
        // The standard actions leave out the SEI captions of H.264 and HEVC,
        // the usual carriage of captions in files today.
        if (result >= 0) result = actions->AddAction(FourCharCode("c708"), FourCharCode("a72c"));
        if (result >= 0) result = CC608Metadata::AddDeformatterActions(actions);
    }
    if (result < 0) return result;
    ReleaseReference(properties);
    properties = AddReference(made.ObjectPointer());
    ReleaseReference(deformatter);
    deformatter = AddReference(actions.ObjectPointer());
    current.Clear();
    next.Clear();
    return Seek(0);
}

int CAssetCaptionIndexer::End() {
    return 0;
}

int CAssetCaptionIndexer::ConvertSample(CVideoSample* picture, CSubtitleSample*& sample) {
    sample = nullptr;
    if (picture == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CMetadata> metadata(picture->GetMetadata());
    if (metadata == nullptr) return RESULT_NULL_POINTER;
    RObject<CMetadataElement> element(metadata->GetElement(FourCharCode("c708")));
    if (element == nullptr) {
        // The frame's line-21 pairs as the two 608 triplets of a cc_data block.
        RObject<CC708Metadata> block(new CC708Metadata());
        for (int type = 0; type < 2; type++) {
            RObject<CMetadataElement> pair(metadata->GetElement(FourCharCode(type == 0 ? "c618" : "c628")));
            auto* field = dynamic_cast<CC608Metadata*>(pair.ObjectPointer());
            RObject<CC708Caption> triplet(field != nullptr ? new CC708Caption(field) : new CC708Caption());
            triplet->SetCaptionType(type);
            triplet->SetValid(field != nullptr);
            if (field == nullptr) triplet->SetData(0x80, 0x80);
            const int result = block->AddCaption(triplet);
            if (result < 0) return result;
        }
        element = static_cast<CMetadataElement*>(AddReference(block.ObjectPointer()));
    }
    CByteArray* written = nullptr;
    const int result = element->Write(written);
    RObject<CByteArray> bytes(written);
    if (result < 0) return result;
    if (bytes == nullptr) return RESULT_NULL_POINTER;
    auto* made = new CSubtitleSample(picture->GetDuration());
    made->SetTime(picture->GetCompositionTime());
    RObject<CBufferDataReference> reference(new CBufferDataReference(bytes));
    made->SetDataReference(reference);
    sample = made;
    return 0;
}

int CAssetCaptionIndexer::ConvertSampleGroup(Group& group) {
    group.Clear();
    RObject<CContainerReader> container(reader->GetContainerReader());
    if (container == nullptr) return RESULT_NULL_POINTER;
    std::vector<RObject<CVideoSample>> pictures;
    for (;;) {
        CVideoSample* entry = nullptr;
        if (indexer->GetSample(nextVideo, entry) < 0 || entry == nullptr) {
            ReleaseReference(entry);
            break;
        }
        RObject<CVideoSample> held(entry);
        if (entry->GetPictureType() == 0 && !pictures.empty()) break;
        pictures.emplace_back(new CVideoSample(entry));
        nextVideo++;
    }
    for (RObject<CVideoSample>& picture : pictures) {
        int result = container->ReadVideoData(index, picture);
        if (result >= 0) result = container->ReadVideoMetadata(index, picture);
        if (result < 0) return result;
    }
    // Elements bound to their picture stay with it; those that run in
    // display order are dealt out again once the pictures are in that order.
    std::vector<RObject<CMetadata>> displayed;
    for (RObject<CVideoSample>& picture : pictures) {
        RObject<CMetadata> metadata(picture->GetMetadata());
        if (metadata == nullptr) metadata = new CMetadata();
        CMetadata* bound = nullptr;
        CMetadata* ordered = nullptr;
        const int result = metadata->Split(bound, ordered);
        RObject<CMetadata> keep(bound);
        displayed.emplace_back(ordered);
        if (result < 0) return result;
        picture->SetMetadata(keep);
    }
    std::stable_sort(pictures.begin(), pictures.end(),
                     [](const RObject<CVideoSample>& a, const RObject<CVideoSample>& b) {
                         const auto difference = static_cast<int32_t>(
                             static_cast<uint32_t>(a->GetCompositionTime() - b->GetCompositionTime()));
                         if (difference != 0) return difference < 0;
                         return a->GetCompositionOffset() < b->GetCompositionOffset();
                     });
    for (size_t i = 0; i < pictures.size(); i++) {
        RObject<CMetadata> metadata(pictures[i]->GetMetadata());
        if (metadata == nullptr) {
            metadata = new CMetadata();
            pictures[i]->SetMetadata(metadata);
        }
        const int result = metadata->Merge(displayed[i]);
        if (result < 0) return result;
    }
    for (RObject<CVideoSample>& picture : pictures) {
        const int result = deformatter->ExecuteActions(picture);
        if (result < 0) return result;
    }
    for (RObject<CVideoSample>& picture : pictures) {
        CSubtitleSample* sample = nullptr;
        const int result = ConvertSample(picture, sample);
        if (result < 0) {
            group.Clear();
            return result;
        }
        group.samples.push_back(sample);
    }
    group.position = 0;
    return 0;
}

int CAssetCaptionIndexer::Seek(int64_t t) {
    CAutoLock lock(this);
    if (indexer == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    if (deformatter == nullptr) return RESULT_BAD_ORDER_ERROR;
    if (current.Spans(t)) return 0;
    std::swap(current, next);
    next.Clear();
    if (current.Spans(t)) return ConvertSampleGroup(next);
    current.Clear();
    int n = -1;
    CVideoSample* found = nullptr;
    int result = indexer->GetSampleAtTime(t, n, found);
    ReleaseReference(found);
    if (result < 0) return result;
    // Back to the intra picture the group starts with.
    for (;; n--) {
        CVideoSample* entry = nullptr;
        if (indexer->GetSample(n, entry) < 0 || entry == nullptr) {
            ReleaseReference(entry);
            return RESULT_NULL_POINTER;
        }
        const bool start = n == 0 || (entry->GetPictureType() == 0 && entry->GetCompositionTime() <= t);
        entry->Release();
        if (start) break;
    }
    nextVideo = n;
    result = ConvertSampleGroup(current);
    if (result < 0) return result;
    return ConvertSampleGroup(next);
}

int CAssetCaptionIndexer::ReadSample(CSubtitleSample*& sample) {
    sample = nullptr;
    CAutoLock lock(this);
    if (current.position >= current.samples.size()) return RESULT_NULL_POINTER;
    sample = AddReference(current.samples[current.position++]);
    if (current.position < current.samples.size()) return 0;
    std::swap(current, next);
    next.Clear();
    return ConvertSampleGroup(next);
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

int CAssetSubtitleConverter::ChooseConverter(const CSubtitleProperties* properties, uint32_t format,
                                             CSubtitleConverter*& out) {
    out = nullptr;
    if (properties == nullptr) return RESULT_NULL_POINTER;
    RObject<CList<CSubtitleConverter>> valid(CSubtitleConverterInventory::GetValidComponents(properties));
    for (int i = 0; out == nullptr && i < valid->GetCount(); i++) {
        RObject<CSubtitleConverter> candidate(valid->Get(i));
        RObject<CValueList<unsigned int>> outputs(candidate->GetOutputFormats());
        if (outputs != nullptr && outputs->ContainsValue(format))
            out = AddReference(candidate.ObjectPointer());
    }
    if (out != nullptr) return 0;
    Console::SystemLog(1, "CAssetSubtitleConverter::BeginConverter::unable to convert from '%s' to '%s'\n",
                       CodeText(properties->GetFormat()).c_str(), CodeText(format).c_str());
    return RESULT_NOT_SUPPORTED;
}

int CAssetSubtitleConverter::BeginConverter() {
    if (source == nullptr) return RESULT_NULL_POINTER;
    if (converter != nullptr) converter->End();
    ReleaseReference(converter);
    converter = nullptr;
    RObject<CSubtitleProperties> properties(source->GetProperties());
    if (properties == nullptr) return RESULT_NULL_POINTER;
    int result = ChooseConverter(properties, outputFormat, converter);
    if (result < 0) return result;
    converter->SetGraphicsContext(graphicsContext);
    result = converter->SetProperties(this);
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
