#include "Media/Mpeg4/CMpeg4AvcContainerReader.h"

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
#include "Media/Mpeg4/CMpeg4AvcAccessUnit.h"
#include "Media/Mpeg4/CMpeg4AvcDataReference.h"
#include "Media/Mpeg4/CMpeg4AvcNalUnit.h"
#include "Media/Mpeg4/NalUnitBytes.h"
#include "RObject.h"
#include "Result.h"

#include <cstdint>

namespace Orvelle::Kiv {

namespace {

[[maybe_unused]] const bool avcReaderAdded =
    ComponentCatalogue::AddClass<CContainerReader, CMpeg4AvcContainerReader>(ComponentKind::ContainerReader);

constexpr unsigned char kAvcDelimiterType = 9;

// The pending unit holds the picture that a delimiter closes.
bool AvcUnitHoldsPicture(CMpeg4AvcAccessUnit* unit) {
    return unit->ContainsNalUnit(5) || unit->ContainsNalUnit(1);
}

// A slice whose first_mb_in_slice is 0 (its first bit of ue(v) set): the
// first slice of a picture.
bool AvcUnitStartsPicture(CMpeg4AvcNalUnit* unit) {
    const unsigned char type = unit->GetUnitType();
    if (type != 1 && type != 5) return false;
    RObject<CByteArray> bytes(unit->GetBuffer());
    return bytes != nullptr && bytes->GetLength() >= 2 && (bytes->GetData()[1] & 0x80) != 0;
}

// What begins an access unit after a picture (ISO/IEC 14496-10, 7.4.1.2.3).
bool AvcUnitOpensAccessUnit(CMpeg4AvcNalUnit* unit) {
    const unsigned char type = unit->GetUnitType();
    return type == 6 || type == 7 || type == 8 || type == kAvcDelimiterType || (type >= 14 && type <= 18) ||
           AvcUnitStartsPicture(unit);
}

// The profile_idc values of ISO/IEC 14496-10.
bool IsAvcProfile(unsigned char profile) {
    for (unsigned char known : {66, 77, 88, 100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135})
        if (profile == known) return true;
    return false;
}

} // namespace

CMpeg4AvcContainerReader::CMpeg4AvcContainerReader()
    : CMpegVideoElementaryStreamContainerReader(ComponentID) {}

CMpeg4AvcContainerReader::~CMpeg4AvcContainerReader() {
    StopIndexThread();
    ReleaseReference(pending);
}

CValueList<uint32_t>* CMpeg4AvcContainerReader::GetVideoFormats() {
    auto* list = new CValueList<uint32_t>();
    list->AddValue(FourCharCode("avc1"));
    list->AddValue(FourCharCode("h264"));
    return list;
}

int CMpeg4AvcContainerReader::Validate(CStream* probed) {
    if (probed == nullptr) return 0;
    unsigned char head[8];
    if (NalUnitBytes::ReadExactly(probed, head, 5) < 0) return 0;
    if (head[0] == 0 && head[1] == 0 && head[2] == 0 && head[3] == 1 && (head[4] & 0x1F) == kAvcDelimiterType)
        return 128;
    // A sequence parameter set first (forbidden bit clear, a reference idc,
    // a known profile and a level below 6.3) behind a three- or four-byte start code.
    if (NalUnitBytes::ReadExactly(probed, head + 5, 3) < 0) return 0;
    const int at = head[0] == 0 && head[1] == 0 && head[2] == 1 ? 3 : head[2] == 0 && head[3] == 1 ? 4 : 0;
    if (at == 0 || head[0] != 0 || head[1] != 0) return 0;
    const unsigned char nal = head[at];
    const bool sps = (nal & 0x80) == 0 && (nal & 0x60) != 0 && (nal & 0x1F) == 7;
    return sps && IsAvcProfile(head[at + 1]) && head[at + 3] > 0 && head[at + 3] <= 63 ? 64 : 0;
}

int CMpeg4AvcContainerReader::ReadAccessUnit(CContainerDataReference* reference, CMemoryDataReference*& out) {
    out = nullptr;
    RObject<CByteArray> bytes;
    int result = CContainerReader::ReadData(stream, reference, *&bytes);
    if (result < 0) return result;
    RObject<CMpeg4AvcDataReference> made;
    if ((result = CMpeg4AvcDataReference::Create(bytes, *&made)) < 0) return result;
    out = made.SafeAcquire();
    return 0;
}

int CMpeg4AvcContainerReader::ReadAccessUnits() {
    RObject<CMemoryStream> window;
    int result = buffer->Begin(*&window);
    if (result < 0) return result;
    const bool atEnd = buffer->EndOfStream(stream);
    const int64_t base = buffer->GetPosition();
    for (;;) {
        RObject<CMpeg4AvcNalUnit> unit;
        if ((result = CMpeg4AvcNalUnit::Read(window, atEnd, *&unit)) < 0) return result;
        if (unit == nullptr) break;
        const int64_t position = base + unit->GetPosition();
        if ((result = unit->SetPosition(position)) < 0) return result;
        if (AvcUnitOpensAccessUnit(unit)) {
            if (pending != nullptr && AvcUnitHoldsPicture(pending)) {
                RObject<CMpeg4AvcAccessUnit> finished(pending);
                pending = new CMpeg4AvcAccessUnit();
                const int64_t length = position - finished->GetPosition();
                if (length <= 0 || length > INT32_MAX) return RESULT_FORMAT_ERROR;
                if ((result = finished->SetLength(static_cast<int>(length))) < 0) return result;
                if ((result = AddAccessUnit(finished)) < 0) return result;
            }
            if (pending == nullptr) pending = new CMpeg4AvcAccessUnit();
            RObject<CMpeg4AvcNalUnit> delimiter(pending->GetAccessUnitDelimiter());
            if (unit->GetUnitType() == kAvcDelimiterType && delimiter == nullptr) {
                if ((result = pending->SetAccessUnitDelimiter(unit)) < 0) return result;
                continue;
            }
        }
        // Units ahead of the first that may open an access unit belong to none.
        if (pending != nullptr && (result = pending->AddNalUnit(unit)) < 0) return result;
    }
    if ((result = EndPass(window)) < 0) return result;
    if (!atEnd || pending == nullptr) return 0;
    RObject<CMpeg4AvcAccessUnit> last(pending);
    pending = nullptr;
    const int64_t length = buffer->GetPosition() + buffer->GetTotal() - last->GetPosition();
    if (length <= 0 || length > INT32_MAX) return RESULT_FORMAT_ERROR;
    if ((result = last->SetLength(static_cast<int>(length))) < 0) return result;
    return AddAccessUnit(last);
}

int CMpeg4AvcContainerReader::AddAccessUnit(CMpeg4AvcAccessUnit* unit) {
    if (unit == nullptr) return RESULT_ARGUMENT_NULL;
    int result = 0;
    if (properties == nullptr) {
        // Pictures ahead of the first sequence parameter set cannot be described.
        if (!unit->ContainsNalUnit(7)) return 0;
        RObject<CVideoProperties> made(new CVideoProperties());
        if ((result = CMpegContainerReader::SetProperties(made, unit, nullptr, FourCharCode("avc1"), 24000,
                                                          1001)) < 0)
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

int ContainerReaderInventory::AddMpeg4AvcContainerReader(const char* name) {
    return CContainerReaderInventory::Inventory::AddComponent<CMpeg4AvcContainerReader>(name);
}

} // namespace Orvelle::Kiv
