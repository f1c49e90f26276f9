#include "Media/Mpeg2/Mpeg2DvbSubtitleStream.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "CMemoryStream.h"
#include "Console.h"
#include "Result.h"

namespace Orvelle::Kiv {

// ---- segment

CMpeg2DvbSubtitleSegment::CMpeg2DvbSubtitleSegment() : CObject(0) {}

CMpeg2DvbSubtitleSegment::CMpeg2DvbSubtitleSegment(uint8_t type, uint16_t page, CByteArray* bytes)
    : CObject(0), segmentType(type), pageId(page), data(AddReference(bytes)) {}

CMpeg2DvbSubtitleSegment::~CMpeg2DvbSubtitleSegment() {
    ReleaseReference(data);
}

CByteArray* CMpeg2DvbSubtitleSegment::GetSegmentData() const {
    return AddReference(data);
}

int CMpeg2DvbSubtitleSegment::GetDataLength() const {
    return data != nullptr ? data->GetLength() : 0;
}

int CMpeg2DvbSubtitleSegment::Read(CBinaryReader* reader) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    uint8_t type = 0;
    uint16_t page = 0, length = 0;
    int result = reader->ReadByte(&type);
    if (result < 0) return result;
    segmentType = type;
    if ((result = reader->ReadInt16(&page)) < 0) return result;
    pageId = page;
    if ((result = reader->ReadInt16(&length)) < 0) return result;
    ReleaseReference(data);
    data = nullptr;
    if (length == 0) return RESULT_OK;
    // Never more room than the stream still holds: a damaged length fails
    // as the end of the stream without asking for 64 KiB first.
    const int64_t left = reader->GetLength() - reader->GetPosition();
    if (left >= 0 && left < length) return RESULT_END_OF_STREAM;
    CByteArray* bytes = new CByteArray(length);
    if ((result = reader->ReadBytes(bytes->GetData(), length)) < 0) {
        bytes->Release();
        return result;
    }
    data = bytes;
    return RESULT_OK;
}

int CMpeg2DvbSubtitleSegment::Write(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    int result = writer->WriteByte(CMpeg2DvbSubtitleDisplaySet::SyncByte);
    if (result < 0) return result;
    if ((result = writer->WriteByte(segmentType)) < 0) return result;
    if ((result = writer->WriteInt16(pageId)) < 0) return result;
    const int length = GetDataLength();
    if ((result = writer->WriteInt16(static_cast<uint16_t>(length))) < 0) return result;
    if (length > 0 && (result = writer->WriteBytes(data->GetData(), length)) < 0) return result;
    return RESULT_OK;
}

// ---- display set

CMpeg2DvbSubtitleDisplaySet::CMpeg2DvbSubtitleDisplaySet()
    : CObject(0), segments(new CList<CMpeg2DvbSubtitleSegment>()) {}

CMpeg2DvbSubtitleDisplaySet::~CMpeg2DvbSubtitleDisplaySet() {
    segments->Release();
}

CList<CMpeg2DvbSubtitleSegment>* CMpeg2DvbSubtitleDisplaySet::GetSegments() const {
    return AddReference(segments);
}

int CMpeg2DvbSubtitleDisplaySet::GetLength() const {
    int length = 3;
    for (int i = 0; i < segments->GetCount(); ++i) {
        RObject<CMpeg2DvbSubtitleSegment> segment(segments->Get(i));
        length += 6 + (segment != nullptr ? segment->GetDataLength() : 0);
    }
    return length;
}

int CMpeg2DvbSubtitleDisplaySet::Read(CByteArray* bytes) {
    if (bytes == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CMemoryStream> stream(new CMemoryStream(bytes));
    RObject<CBinaryReader> reader(new CBinaryReader(stream, CBinary::BigEndian));
    uint8_t value = 0;
    int result = reader->ReadByte(&value);
    if (result < 0) return result;
    if (value != DataIdentifier) {
        Console::SystemLog(1, "CMpeg2DvbSubtitleDisplaySet::Read: unsupported data_identifier: 0x%02x\n",
                           value);
        return RESULT_NOT_SUPPORTED;
    }
    if ((result = reader->ReadByte(&value)) < 0) return result;
    if (value != 0) {
        Console::SystemLog(1, "CMpeg2DvbSubtitleDisplaySet::Read: unsupported stream_identifier: 0x%02x\n",
                           value);
        return RESULT_NOT_SUPPORTED;
    }
    segments->Clear();
    for (;;) {
        if ((result = reader->ReadByte(&value)) < 0) return result;
        if (value == EndMarker) return RESULT_OK;
        if (value != SyncByte) return RESULT_FORMAT_ERROR;
        RObject<CMpeg2DvbSubtitleSegment> segment(new CMpeg2DvbSubtitleSegment());
        if ((result = segment->Read(reader)) < 0) return result;
        segments->Add(segment);
    }
}

int CMpeg2DvbSubtitleDisplaySet::Write(CByteArray*& bytes) {
    const int length = GetLength();
    bytes = new CByteArray(length);
    RObject<CMemoryStream> stream(new CMemoryStream(length, bytes->GetData()));
    RObject<CBinaryWriter> writer(new CBinaryWriter(stream, CBinary::BigEndian));
    int result = writer->WriteByte(DataIdentifier);
    if (result < 0) return result;
    if ((result = writer->WriteByte(0)) < 0) return result;
    for (int i = 0; i < segments->GetCount(); ++i) {
        RObject<CMpeg2DvbSubtitleSegment> segment(segments->Get(i));
        if (segment != nullptr && (result = segment->Write(writer)) < 0) return result;
    }
    if ((result = writer->WriteByte(EndMarker)) < 0) return result;
    return RESULT_OK;
}

// ---- sample

CMpeg2DvbSubtitleSample::CMpeg2DvbSubtitleSample() : CMpeg2MediaSample(FourCharCode("dvbs")) {}

CMpeg2DvbSubtitleSample::~CMpeg2DvbSubtitleSample() {
    ReleaseReference(displaySet);
}

CMpeg2DvbSubtitleDisplaySet* CMpeg2DvbSubtitleSample::GetDisplaySet() const {
    return AddReference(displaySet);
}

int CMpeg2DvbSubtitleSample::SetDisplaySet(CMpeg2DvbSubtitleDisplaySet* set) {
    AddReference(set);
    ReleaseReference(displaySet);
    displaySet = set;
    return RESULT_OK;
}

int CMpeg2DvbSubtitleSample::GetLength() {
    return displaySet != nullptr ? displaySet->GetLength() : 0;
}

int CMpeg2DvbSubtitleSample::Read(CStream* stream, int length) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    if (length < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    RObject<CByteArray> bytes(new CByteArray(length));
    RObject<CBinaryReader> reader(new CBinaryReader(stream, CBinary::BigEndian));
    int result = reader->ReadBytes(bytes->GetData(), length);
    if (result < 0) return result;
    RObject<CMpeg2DvbSubtitleDisplaySet> set(new CMpeg2DvbSubtitleDisplaySet());
    if ((result = set->Read(bytes)) < 0) return result;
    return SetDisplaySet(set);
}

int CMpeg2DvbSubtitleSample::Write(CStream* stream) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    if (displaySet == nullptr) return RESULT_OK;
    CByteArray* written = nullptr;
    int result = displaySet->Write(written);
    RObject<CByteArray> bytes(written);
    if (result < 0) return result;
    result = stream->Write(bytes->GetData(), bytes->GetLength());
    return result < 0 ? result : RESULT_OK;
}

// ---- stream

CMpeg2DvbSubtitleStream::CMpeg2DvbSubtitleStream() : CMpeg2ElementaryStream(FourCharCode("dvbs")) {
    SetStreamIdentifier(0xBD);
}

CMpeg2DvbSubtitleStream::~CMpeg2DvbSubtitleStream() = default;

int CMpeg2DvbSubtitleStream::Assemble(bool) {
    CList<CMpeg2ElementaryPacket>* queued = GetPacketList();
    int result = RESULT_OK;
    int done = 0;
    for (; done < queued->GetCount(); ++done) {
        RObject<CMpeg2ElementaryPacket> packet(queued->Get(done));
        if (packet == nullptr) continue;
        RObject<CByteArray> payload(packet->GetPayload());
        if (payload == nullptr) payload = new CByteArray(0);
        RObject<CMpeg2DvbSubtitleDisplaySet> set(new CMpeg2DvbSubtitleDisplaySet());
        if ((result = set->Read(payload)) < 0) break;
        RObject<CMpeg2DvbSubtitleSample> sample(new CMpeg2DvbSubtitleSample());
        sample->SetDisplaySet(set);
        sample->SetPresentationTimestamp(packet->GetPresentationTimestamp());
        if (packet->GetPosition() >= 0) sample->SetPosition(packet->GetPosition());
        GetSampleList()->Add(sample);
    }
    if (result >= 0) {
        ClearPackets();
        return RESULT_OK;
    }
    // The packets already turned into samples and the damaged one leave the
    // queue, so that the next call neither repeats samples nor fails again
    // on the same bytes.
    for (int i = 0; i <= done; ++i)
        queued->Remove(0);
    return result;
}

int CMpeg2DvbSubtitleStream::Fragment() {
    CList<CMpeg2MediaSample>* queued = GetSampleList();
    for (int i = 0; i < queued->GetCount(); ++i) {
        RObject<CMpeg2MediaSample> sample(queued->Get(i));
        if (sample == nullptr) continue;
        RObject<CByteArray> payload(new CByteArray(sample->GetLength()));
        int result = sample->Write(payload.ObjectPointer());
        if (result < 0) return result;
        RObject<CMpeg2ElementaryPacket> packet(new CMpeg2ElementaryPacket(GetStreamIdentifier()));
        packet->SetDataAlignmentIndicator(true);
        if (sample->GetPresentationTimestamp() >= 0)
            packet->SetPresentationTimestamp(sample->GetPresentationTimestamp());
        packet->SetPayload(payload);
        GetPacketList()->Add(packet);
    }
    ClearSamples();
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
