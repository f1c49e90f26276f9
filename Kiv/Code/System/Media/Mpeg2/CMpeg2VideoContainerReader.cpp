#include "Media/Mpeg2/CMpeg2VideoContainerReader.h"

#include "CByteArray.h"
#include "CMemoryStream.h"
#include "CStream.h"
#include "CValueList.h"
#include "ComponentCatalogue.h"
#include "Media/CContainerDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerInventories.h"
#include "Media/Mpeg1/CMpeg1VideoAccessUnit.h"
#include "Media/Mpeg2/CMpeg2VideoAccessUnit.h"
#include "Media/Mpeg2/CMpeg2VideoDataReference.h"
#include "Media/Mpeg2/CMpegContainerReader.h"
#include "Media/Mpeg2/CMpegElementaryStreamBuffer.h"
#include "Media/Mpeg4/NalUnitBytes.h"
#include "RObject.h"
#include "Result.h"

#include <cstdint>

namespace Orvelle::Kiv {

namespace {

[[maybe_unused]] const bool m2vReaderAdded =
    ComponentCatalogue::AddClass<CContainerReader, CMpeg2VideoContainerReader>(
        ComponentKind::ContainerReader);

// The probe looks this many start-code prefixes ahead for the unit after the sequence header.
constexpr int kRawMpegVideoProbeAttempts = 140;

bool IsMpegVideoSlice(unsigned char type) {
    return type >= CMpeg2VideoCodingUnit::SliceStartCode && type <= 0xAF;
}

// The MPEG-1 form of the units collected for a picture; the bytes are shared.
RObject<CMpeg1VideoAccessUnit> Mpeg1Unit(CMpeg2VideoAccessUnit* collected) {
    RObject<CMpeg1VideoAccessUnit> unit(new CMpeg1VideoAccessUnit());
    for (int i = 0; i < collected->GetCount(); ++i) {
        RObject<CMpeg2VideoCodingUnit> from(collected->GetCodingUnit(i));
        if (from == nullptr) continue;
        RObject<CByteArray> bytes(from->GetBuffer());
        unit->AddCodingUnit(
            RObject<CMpeg1VideoCodingUnit>(new CMpeg1VideoCodingUnit(from->GetUnitType(), bytes)));
    }
    return unit;
}

} // namespace

CMpeg2VideoContainerReader::CMpeg2VideoContainerReader() : CMpeg2VideoContainerReader(ComponentID, false) {}

CMpeg2VideoContainerReader::CMpeg2VideoContainerReader(uint32_t format, bool mpeg1)
    : CMpegVideoElementaryStreamContainerReader(format), mpeg1(mpeg1) {}

CMpeg2VideoContainerReader::~CMpeg2VideoContainerReader() {
    StopIndexThread();
    ReleaseReference(pending);
}

CValueList<uint32_t>* CMpeg2VideoContainerReader::GetVideoFormats() {
    auto* list = new CValueList<uint32_t>();
    list->AddValue(FourCharCode("mp2v"));
    return list;
}

int CMpeg2VideoContainerReader::Probe(CStream* stream, int& nextUnitType) {
    nextUnitType = -1;
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    unsigned char head[4];
    if (NalUnitBytes::ReadExactly(stream, head, 4) < 0) return 0;
    if (head[0] != 0 || head[1] != 0 || head[2] != 1 || head[3] != CMpeg2VideoCodingUnit::SequenceHeaderCode)
        return 0;
    // Each attempt reads a byte, a second only after a zero, a third only after two;
    // attempts do not overlap.
    for (int attempt = 0; attempt < kRawMpegVideoProbeAttempts; ++attempt) {
        int byte = stream->ReadByte();
        if (byte != 0) continue;
        if ((byte = stream->ReadByte()) != 0) continue;
        if ((byte = stream->ReadByte()) != 1) continue;
        nextUnitType = stream->ReadByte();
        return 0;
    }
    return 0;
}

int CMpeg2VideoContainerReader::Validate(CStream* probed) {
    int next = -1;
    Probe(probed, next);
    return next == CMpeg2VideoCodingUnit::ExtensionStartCode ? 128 : 0;
}

int CMpeg2VideoContainerReader::ReadAccessUnit(CContainerDataReference* reference,
                                               CMemoryDataReference*& out) {
    out = nullptr;
    RObject<CByteArray> bytes;
    int result = CContainerReader::ReadData(stream, reference, *&bytes);
    if (result < 0) return result;
    if (mpeg1) {
        // The data reference keeps the start-code form the user-data handlers read.
        RObject<CMpeg2VideoAccessUnit> unit(new CMpeg2VideoAccessUnit());
        if ((result = unit->Read(bytes, bytes->GetLength(), false)) < 0) return result;
        out = new CMpeg1VideoDataReference(unit);
        return 0;
    }
    CMpeg2VideoDataReference* made = nullptr;
    if ((result = CMpeg2VideoDataReference::Create(bytes, bytes->GetLength(), made)) < 0) return result;
    out = made;
    return 0;
}

int CMpeg2VideoContainerReader::ReadAccessUnits() {
    RObject<CMemoryStream> window;
    int result = buffer->Begin(*&window);
    if (result < 0) return result;
    const bool atEnd = buffer->EndOfStream(stream);
    const unsigned char* data = window->GetData();
    const int64_t end = window->GetLength();
    const int64_t base = buffer->GetPosition();
    int64_t at = window->GetPosition();
    // The prefix is 00 00 01 alone: a zero byte before it may be the last byte of
    // the unit before (a header ending in zero bits), so it stays with that unit.
    auto prefix = [&](int64_t from) {
        const int64_t found = NalUnitBytes::FindStartCode(data, from, end);
        return found >= 0 && data[found + 2] == 0 ? found + 1 : found;
    };
    while (data != nullptr) {
        const int64_t start = prefix(at);
        if (start < 0) {
            // Bytes without a start code are passed for good, but for a prefix cut by the chunk's end.
            if (at < end - 3) at = end - 3;
            break;
        }
        const int64_t typeAt = start + 3;
        if (typeAt >= end) {
            if (atEnd) return RESULT_IO_ERROR;
            break;
        }
        int64_t next = prefix(typeAt + 1);
        if (next < 0) {
            if (!atEnd) break;
            next = end;
        }
        at = next;
        const unsigned char type = data[typeAt];
        const int64_t position = base + start;
        if (type == CMpeg2VideoCodingUnit::SequenceHeaderCode ||
            type == CMpeg2VideoCodingUnit::GroupStartCode ||
            type == CMpeg2VideoCodingUnit::PictureStartCode) {
            if (pending != nullptr && pendingPicture && (result = Finish()) < 0) return result;
            if (pending == nullptr) {
                pending = new CMpeg2VideoAccessUnit();
                pendingPosition = position;
                pendingPicture = false;
            }
            if (type == CMpeg2VideoCodingUnit::PictureStartCode) pendingPicture = true;
        } else if (pending == nullptr || (!mpeg1 && type == CMpeg2VideoCodingUnit::SequenceEndCode)) {
            continue;
        }
        // Slices are only counted: the property mapping reads the headers alone.
        if (!IsMpegVideoSlice(type)) {
            RObject<CMpeg2VideoCodingUnit> unit(
                new CMpeg2VideoCodingUnit(type, data + typeAt + 1, static_cast<int>(next - typeAt - 1)));
            if ((result = pending->AddCodingUnit(unit)) < 0) return result;
        }
        pendingEnd = base + next;
    }
    if ((result = window->Seek(at, CStream::Begin)) < 0) return result;
    if ((result = buffer->End(window)) < 0) return result;
    if (atEnd && pending != nullptr) return Finish();
    return 0;
}

int CMpeg2VideoContainerReader::Finish() {
    RObject<CMpeg2VideoAccessUnit> unit(pending);
    pending = nullptr;
    const int64_t length = pendingEnd - pendingPosition;
    if (length <= 0 || length > INT32_MAX) return RESULT_FORMAT_ERROR;
    return AddAccessUnit(unit, pendingPosition, static_cast<int>(length));
}

int CMpeg2VideoContainerReader::AddAccessUnit(CMpeg2VideoAccessUnit* unit, int64_t position, int length) {
    if (unit == nullptr) return RESULT_ARGUMENT_NULL;
    const uint32_t format = FourCharCode(mpeg1 ? "mp1v" : "mp2v");
    int result = 0;
    if (properties == nullptr) {
        // Pictures ahead of the first sequence header cannot be described.
        if (!unit->ContainsCodingUnit(CMpeg2VideoCodingUnit::SequenceHeaderCode)) return 0;
        RObject<CVideoProperties> made(new CVideoProperties());
        if (mpeg1)
            result = CMpegContainerReader::SetProperties(made, Mpeg1Unit(unit), format);
        else
            result = CMpegContainerReader::SetProperties(made, unit, nullptr, format);
        if (result < 0) return result;
        // The length of the stream at the header's bit rate, less a quarter for the
        // rate being a maximum rather than the average.
        const int64_t rate = made->GetBitRate() * 3 / 4;
        const int64_t bytes = stream->GetLength();
        const int64_t duration = rate >= 1 && bytes > 0 ? made->GetTimeScale() * (bytes * 8) / rate : 0;
        if ((result = made->SetDuration(duration)) < 0) return result;
        properties = made.SafeAcquire();
    }
    RObject<CVideoSample> sample(new CVideoSample(0, 0, 0));
    if (mpeg1)
        result = CMpegContainerReader::SetSample(sample, properties, Mpeg1Unit(unit));
    else
        result = CMpegContainerReader::SetSample(sample, properties, unit);
    if (result < 0) return result;
    RObject<CContainerDataReference> where(new CContainerDataReference(position, length));
    if ((result = sample->SetDataReference(where)) < 0) return result;
    return AddMediaSample(sample);
}

} // namespace Orvelle::Kiv

namespace Orvelle::Kiv {

int ContainerReaderInventory::AddMpeg2VideoContainerReader(const char* name) {
    return CContainerReaderInventory::Inventory::AddComponent<CMpeg2VideoContainerReader>(name);
}

} // namespace Orvelle::Kiv
