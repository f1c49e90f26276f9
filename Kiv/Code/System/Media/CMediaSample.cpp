#include "Media/CMediaSample.h"

#include "Media/CBufferDataReference.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMediaSampleDataReference.h"
#include "Media/CMetadata.h"
#include "Media/Metadata/CMetadataElement.h"
#include "CByteArray.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

template <typename T> void Replace(T*& field, T* value) {
    T* previous = field;
    field = AddReference(value);
    ReleaseReference(previous);
}

template <typename T> void Drop(T*& field) {
    T* previous = field;
    field = nullptr;
    ReleaseReference(previous);
}

} // namespace

CMediaSample::CMediaSample(unsigned typeId, const CMediaSample* source)
    : CPoolObject(typeId), IProperties(source) {
    if (source == nullptr) return;
    hint = source->hint;
    time = source->time;
    trim = source->trim;
    dataReference = AddReference(source->dataReference);
    metadata = new CMetadata(static_cast<const CMetadata*>(source->metadata));
}

CMediaSample::~CMediaSample() {
    Reset();
}

void CMediaSample::Initialize() {
    hint = 0;
    time = 0;
    trim = 0;
    dataReference = nullptr;
    metadata = nullptr;
    original = nullptr;
}

void CMediaSample::Reset() {
    Drop(dataReference);
    DropMetadata();
    Drop(original);
    hint = 0;
    time = 0;
    trim = 0;
}

void CMediaSample::ReclaimCleanUp() {
    ClearProperties();
    // In-memory payloads keep their storage for the next use of the sample.
    if (dataReference != nullptr && dataReference->IsType(FourCharCode("mdr "))) {
        if (dataReference->IsType(FourCharCode("bdr "))) dataReference->SetLength(0);
    } else {
        Drop(dataReference);
    }
    DropMetadata();
    Drop(original);
    hint = 0;
    time = 0;
    trim = 0;
}

int64_t CMediaSample::GetCompositionTime() const {
    return time;
}

void CMediaSample::GetCompositionTrim(int& start, int& end) const {
    if (trim <= 0) {
        // -trim of the most negative int does not exist; it clamps.
        start = trim == INT32_MIN ? INT32_MAX : -trim;
        end = 0;
    } else {
        start = 0;
        end = trim;
    }
}

int CMediaSample::SetCompositionTrim(int start, int end) {
    if (start < 0 || end < 0 || (start > 0 && end > 0)) return RESULT_ARGUMENT_OUT_OF_RANGE;
    if (start > 0) trim = -start;
    if (end > 0) trim = end;
    return RESULT_OK;
}

namespace {

// The presented part of a sample's duration, computed wide so extreme
// values cannot overflow.
int64_t PresentedDuration(int hint, int duration, int trim) {
    if (hint < 0) return 0;
    const int64_t magnitude = trim < 0 ? -static_cast<int64_t>(trim) : trim;
    return static_cast<int64_t>(duration) - magnitude;
}

} // namespace

int CMediaSample::GetCompositionDuration() const {
    const int64_t presented = PresentedDuration(hint, GetDuration(), trim);
    if (presented < INT32_MIN) return INT32_MIN;
    return static_cast<int>(presented);
}

bool CMediaSample::ContainsCompositionTime(int64_t t) const {
    const int64_t c = GetCompositionTime();
    if (c > t) return false;
    const int64_t d = PresentedDuration(hint, GetDuration(), trim);
    // t - c cannot overflow here since c <= t; compared without forming c + d.
    return static_cast<uint64_t>(t) - static_cast<uint64_t>(c) < static_cast<uint64_t>(d < 0 ? 0 : d);
}

CMediaSampleDataReference* CMediaSample::GetDataReference() const {
    return AddReference(dataReference);
}

int CMediaSample::SetDataReference(CMediaSampleDataReference* reference) {
    Replace(dataReference, reference);
    return RESULT_OK;
}

CLockedDataReference* CMediaSample::GetLockedDataReference() const {
    return new CLockedDataReference(dataReference);
}

void CMediaSample::DropMetadata() {
    Drop(metadata);
}

CMetadata* CMediaSample::GetMetadata() {
    return AddReference(metadata);
}

CMetadata* CMediaSample::GetMetadata() const {
    return AddReference(metadata);
}

int CMediaSample::SetMetadata(CMetadata* value) {
    Replace(metadata, value);
    return RESULT_OK;
}

CMediaSample* CMediaSample::GetOriginal() const {
    return AddReference(original);
}

int CMediaSample::SetOriginal(CMediaSample* value) {
    Replace(original, value);
    return RESULT_OK;
}

namespace {

bool IsCaption(uint32_t type) {
    return type == FourCharCode("c618") || type == FourCharCode("c628") || type == FourCharCode("c638") ||
           type == FourCharCode("c708");
}

} // namespace

int CMediaSample::MakeLocalMetadataCopy() {
    if (metadata == nullptr || metadata->IsLocalCopy()) return RESULT_OK;

    RObject<CMetadata> captions(new CMetadata());
    metadata->ResetElements();
    while (metadata->MoveNextElement()) {
        CMetadataElement* element = nullptr;
        const int result = metadata->GetCurrentElement(element);
        if (result < 0) return result;
        RObject<CMetadataElement> held(element);
        if (!IsCaption(element->GetType())) continue;
        const int added = captions->AddElement(element);
        if (added < 0) return added;
    }

    // The copies are made before the shared elements leave the collection,
    // so a failed round trip loses nothing.
    RObject<CByteArray> bytes(captions->ToByteArray());
    if (bytes == nullptr) return RESULT_ERROR;
    RObject<CMetadata> copies(CMetadata::FromByteArray(bytes));
    if (copies == nullptr) return RESULT_FORMAT_ERROR;

    const int count = captions->GetElementCount();
    for (int i = 0; i < count; ++i) {
        RObject<CMetadataElement> element(captions->GetElementAt(i));
        metadata->RemoveElement(element);
    }
    const int merged = metadata->Merge(copies);
    if (merged < 0) return merged;
    metadata->SetLocalCopy(true);
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
