#include "Media/Mxf/CMxfEssenceContainer.h"

#include "CByteArray.h"
#include "CStream.h"
#include "CValueList.h"
#include "Media/Mxf/CMxfElement.h"
#include "Media/Mxf/CMxfFill.h"
#include "Media/Mxf/CMxfPartition.h"
#include "Media/Mxf/MxfLabels.h"
#include "Result.h"

#include <cstring>

namespace Orvelle::Kiv {

namespace {

constexpr int64_t kSmallestFill = 20;

struct ContainerPattern {
    const MxfUL* pattern;
    bool clip;
};

// Tried in this order for each label; the first that matches decides.
const ContainerPattern kPatterns[] = {
    {&AAF_MPEG2_ANY_ESSENCE_CONTAINER, true},
    {&AAF_DNXHD_ANY_ESSENCE_CONTAINER, true},
    {&MXF_GC_MULTIPLE_MAPPING_ESSENCE_CONTAINER, false},
    {&MXF_GC_MPEG_ANY_ES_FRAME_ESSENCE_CONTAINER, false},
    {&MXF_GC_MPEG_ANY_ES_CLIP_ESSENCE_CONTAINER, true},
    {&MXF_GC_BWF_FRAME_ESSENCE_CONTAINER, false},
    {&MXF_GC_BWF_CLIP_ESSENCE_CONTAINER, true},
    {&MXF_GC_AES3_FRAME_ESSENCE_CONTAINER, false},
    {&MXF_GC_AES3_CLIP_ESSENCE_CONTAINER, true},
    {&MXF_GC_DV_ANY_FRAME_ESSENCE_CONTAINER, false},
    {&MXF_GC_DV_ANY_CLIP_ESSENCE_CONTAINER, true},
    {&MXF_GC_D10_ANY_ESSENCE_CONTAINER, false},
    {&MXF_GC_D10_ANY_CLIP_ESSENCE_CONTAINER, true},
    {&MXF_GC_JPEG2000_FRAME_ESSENCE_CONTAINER, false},
    {&MXF_GC_JPEG2000_CLIP_ESSENCE_CONTAINER, true},
    {&MXF_GC_ANY_VBI_DATA_ESSENCE_CONTAINER, false},
    {&MXF_GC_ANY_ANC_DATA_ESSENCE_CONTAINER, false},
    {&MXF_GC_VC3_ANY_FRAME_ESSENCE_CONTAINER, false},
    {&MXF_GC_VC3_ANY_CLIP_ESSENCE_CONTAINER, true},
    {&MXF_GC_AAF_AIFF_ESSENCE_CONTAINER, true},
    {&MXF_GC_ANY_AVC_NAL_UNIT_STREAM_FRAME_ESSENCE_CONTAINER, false},
    {&MXF_GC_ANY_AVC_BYTE_STREAM_FRAME_ESSENCE_CONTAINER, false},
    {&MXF_GC_ANY_AVC_NAL_UNIT_STREAM_CLIP_ESSENCE_CONTAINER, true},
    {&MXF_GC_ANY_AVC_BYTE_STREAM_CLIP_ESSENCE_CONTAINER, true},
};

} // namespace

CMxfEssenceContainer::~CMxfEssenceContainer() = default;

CMxfEssenceContainer* CMxfEssenceContainer::Create(CMxfPartition* partition) {
    if (partition == nullptr) return nullptr;
    RObject<CValueList<MxfUL>> labels(partition->GetEssenceContainers());
    if (labels == nullptr) return nullptr;
    for (int i = 0; i < labels->GetCount(); ++i) {
        MxfUL label;
        if (labels->GetValue(i, label) < 0) continue;
        for (const ContainerPattern& p : kPatterns) {
            if (!p.pattern->Matches(label)) continue;
            if (p.clip) return new CMxfClipEssenceContainer();
            return new CMxfUnitEssenceContainer();
        }
    }
    return nullptr;
}

CMxfUnitEssenceContainer::CMxfUnitEssenceContainer() : CMxfEssenceContainer(kType) {}

int CMxfUnitEssenceContainer::Read(CStream* stream) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    essencePosition = stream->GetPosition();
    return RESULT_OK;
}

int CMxfUnitEssenceContainer::Write(CStream* stream) {
    return Read(stream);
}

int CMxfUnitEssenceContainer::WriteObject(CStream* stream, CMxfObject* object) {
    if (stream == nullptr || object == nullptr) return RESULT_ARGUMENT_NULL;
    size += object->GetSize();
    return object->Write(stream);
}

int CMxfUnitEssenceContainer::WriteEssence(CStream* stream, CMxfElement* element, int64_t total) {
    if (element == nullptr) return RESULT_ARGUMENT_NULL;
    const int result = WriteObject(stream, element);
    if (result < 0) return result;
    return WriteFill(stream, total - element->GetSize());
}

int CMxfUnitEssenceContainer::WriteFill(CStream* stream, int64_t total) {
    if (total <= 0) return RESULT_OK;
    if (total < kSmallestFill) return RESULT_ARGUMENT_OUT_OF_RANGE;
    // Written once and forgotten: a fill of every content package needs no object of the heap.
    CMxfFill fill(total);
    return WriteObject(stream, &fill);
}

CMxfClipEssenceContainer::CMxfClipEssenceContainer() : CMxfClipEssenceContainer(MXF_ZERO_UL) {}

CMxfClipEssenceContainer::CMxfClipEssenceContainer(const MxfUL& clipKey)
    : CMxfEssenceContainer(kType), key(clipKey) {}

CMxfClipEssenceContainer::~CMxfClipEssenceContainer() = default;

int64_t CMxfClipEssenceContainer::GetSize() {
    int64_t total = 16 + lengthSize + length;
    if (trailingFill != nullptr) total += trailingFill->GetSize();
    return total;
}

int CMxfClipEssenceContainer::Read(CStream* stream) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    position = stream->GetPosition();
    int result = key.Read(stream);
    if (result < 0) return result;
    int size = 0;
    int64_t value = 0;
    result = CMxfObject::ReadLength(stream, size, value);
    if (result < 0) return result;
    if (value < 0) return RESULT_ERROR;
    lengthSize = size;
    length = value;
    return RESULT_OK;
}

int CMxfClipEssenceContainer::Write(CStream* stream) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    position = stream->GetPosition();
    const int result = key.Write(stream);
    if (result < 0) return result;
    return CMxfObject::WriteLength(stream, lengthSize, length);
}

int CMxfClipEssenceContainer::WriteObject(CStream*, CMxfObject*) {
    return RESULT_NOT_IMPLEMENTED;
}

int CMxfClipEssenceContainer::WriteEssence(CStream* stream, CMxfElement* element, int64_t total) {
    if (stream == nullptr || element == nullptr) return RESULT_ARGUMENT_NULL;
    if (!key.Matches(element->GetKey())) return RESULT_ARGUMENT_OUT_OF_RANGE;
    const int64_t n = element->GetLength();
    RObject<CByteArray> value(element->GetBuffer());
    if (n > 0 && (value == nullptr || value->GetLength() < n)) return RESULT_NULL_POINTER;
    int result = RESULT_OK;
    if (n > 0) {
        result = stream->Write(value->GetData(), static_cast<int>(n));
        if (result < 0) return result;
        length += n;
    }
    const int64_t pad = total - n;
    if (pad > 0) {
        if (pad > kMxfMaximumGroupLength) return RESULT_ARGUMENT_OUT_OF_RANGE;
        if (zeros == nullptr || zeros->GetLength() < total) {
            zeros = new CByteArray(static_cast<int>(total));
            zeros->Clear();
        }
        result = stream->Write(zeros->GetData(), static_cast<int>(pad));
        if (result < 0) return result;
        length += pad;
    }
    return result < 0 ? result : RESULT_OK;
}

int CMxfClipEssenceContainer::WriteFill(CStream* stream, int64_t total) {
    if (total <= 0) return RESULT_OK;
    if (total < kSmallestFill) return RESULT_ARGUMENT_OUT_OF_RANGE;
    if (trailingFill != nullptr) return RESULT_ERROR;
    trailingFill = new CMxfFill(total);
    return trailingFill->Write(stream);
}

} // namespace Orvelle::Kiv
