#include "Media/Mpeg4/CMpegHevcContainerReader.h"

#include "CByteArray.h"
#include "CMemoryStream.h"
#include "CStream.h"
#include "CValueList.h"
#include "ComponentCatalogue.h"
#include "Media/CContainerDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerInventories.h"
#include "Media/Mpeg2/CMpegContainerReader.h"
#include "Media/Mpeg2/CMpegElementaryStreamBuffer.h"
#include "Media/Mpeg4/CMpegHevcAccessUnit.h"
#include "Media/Mpeg4/CMpegHevcDataReference.h"
#include "Media/Mpeg4/CMpegHevcNalUnit.h"
#include "Media/Mpeg4/NalUnitBytes.h"
#include "RObject.h"
#include "Result.h"

#include <cstdint>

namespace Orvelle::Kiv {

namespace {

[[maybe_unused]] const bool hevcReaderAdded =
    ComponentCatalogue::AddClass<CContainerReader, CMpegHevcContainerReader>(ComponentKind::ContainerReader);

} // namespace

CMpegHevcContainerReader::CMpegHevcContainerReader()
    : CMpegVideoElementaryStreamContainerReader(ComponentID) {}

CMpegHevcContainerReader::~CMpegHevcContainerReader() {
    StopIndexThread();
    ReleaseReference(pending);
}

CValueList<uint32_t>* CMpegHevcContainerReader::GetVideoFormats() {
    auto* list = new CValueList<uint32_t>();
    list->AddValue(FourCharCode("hvc1"));
    list->AddValue(FourCharCode("h265"));
    return list;
}

int CMpegHevcContainerReader::Validate(CStream* probed) {
    if (probed == nullptr) return 0;
    unsigned char head[5];
    if (NalUnitBytes::ReadExactly(probed, head, 5) < 0) return 0;
    if (head[0] != 0 || head[1] != 0 || head[2] != 0 || head[3] != 1) return 0;
    const int type = (head[4] >> 1) & 0x3F;
    return type == 32 || type == 33 || type == 35 ? 128 : 0;
}

int CMpegHevcContainerReader::ReadAccessUnit(CContainerDataReference* reference, CMemoryDataReference*& out) {
    out = nullptr;
    RObject<CByteArray> bytes;
    int result = CContainerReader::ReadData(stream, reference, *&bytes);
    if (result < 0) return result;
    RObject<CMpegHevcDataReference> made;
    if ((result = CMpegHevcDataReference::Create(bytes, *&made)) < 0) return result;
    out = made.SafeAcquire();
    return 0;
}

int CMpegHevcContainerReader::ReadAccessUnits() {
    RObject<CMemoryStream> window;
    int result = buffer->Begin(*&window);
    if (result < 0) return result;
    const bool atEnd = buffer->EndOfStream(stream);
    const int64_t base = buffer->GetPosition();
    for (;;) {
        RObject<CMpegHevcNalUnit> unit;
        if ((result = CMpegHevcNalUnit::Read(window, atEnd, *&unit)) < 0) return result;
        if (unit == nullptr) break;
        const int64_t position = base + unit->GetPosition();
        if (position < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
        if ((result = unit->SetPosition(position)) < 0) return result;
        if (unit->IsAccessUnitDelimiter()) {
            if (pending != nullptr && pending->ContainsVideoCodingLayer() && (result = Finish(position)) < 0)
                return result;
            if (pending == nullptr) pending = new CMpegHevcAccessUnit();
        }
        // Units ahead of the first access unit's start belong to none.
        if (pending != nullptr && (result = pending->AddNalUnit(unit)) < 0) return result;
    }
    if ((result = EndPass(window)) < 0) return result;
    if (!atEnd || pending == nullptr) return 0;
    return Finish(buffer->GetPosition() + buffer->GetTotal());
}

int CMpegHevcContainerReader::Finish(int64_t end) {
    RObject<CMpegHevcAccessUnit> finished(pending);
    pending = nullptr;
    const int64_t length = end - finished->GetPosition();
    if (length <= 0 || length > INT32_MAX) return RESULT_FORMAT_ERROR;
    const int result = finished->SetLength(static_cast<int>(length));
    if (result < 0) return result;
    return AddAccessUnit(finished);
}

int CMpegHevcContainerReader::AddAccessUnit(CMpegHevcAccessUnit* unit) {
    if (unit == nullptr) return RESULT_ARGUMENT_NULL;
    int result = 0;
    if (properties == nullptr) {
        // Pictures ahead of the first sequence parameter set (an open GOP's lead) cannot be described.
        if (!unit->ContainsNalUnit(33)) return 0;
        RObject<CVideoProperties> made(new CVideoProperties());
        if ((result = CMpegContainerReader::SetProperties(made, unit, FourCharCode("hvc1"), 24000, 1001)) < 0)
            return result;
        properties = made.SafeAcquire();
    }
    RObject<CVideoSample> sample(new CVideoSample(0, 0, 0));
    if ((result = CMpegContainerReader::SetSample(sample, properties, unit)) < 0) return result;
    RObject<CContainerDataReference> where(
        new CContainerDataReference(unit->GetPosition(), unit->GetLength()));
    if ((result = sample->SetDataReference(where)) < 0) return result;
    return AddMediaSample(sample);
}

int ContainerReaderInventory::AddMpegHevcContainerReader(const char* name) {
    return CContainerReaderInventory::Inventory::AddComponent<CMpegHevcContainerReader>(name);
}

} // namespace Orvelle::Kiv
