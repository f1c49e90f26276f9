#include "Media/Mpeg2/Mpeg2NalStreams.h"

#include "CByteArray.h"
#include "CList.h"
#include "CMemoryStream.h"
#include "Media/Mpeg4/CMpeg4AvcAccessUnit.h"
#include "Media/Mpeg4/CMpeg4AvcNalUnit.h"
#include "Media/Mpeg4/CMpegHevcAccessUnit.h"
#include "Media/Mpeg4/CMpegHevcNalUnit.h"
#include "RObject.h"
#include "Result.h"

#include <type_traits>

namespace Orvelle::Kiv {

namespace {

template <typename T> void Replace(T*& holder, T* value) {
    AddReference(value);
    ReleaseReference(holder);
    holder = value;
}

// Reads count bytes of the stream whole; RESULT_END_OF_STREAM when it ends first.
int ReadWhole(CStream* stream, int count, RObject<CByteArray>& out) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    if (count < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    out = new CByteArray(count);
    int done = 0;
    while (done < count) {
        const int got = stream->Read(out->GetData() + done, count - done);
        if (got < 0) return got;
        if (got == 0) return RESULT_END_OF_STREAM;
        done += got;
    }
    return RESULT_OK;
}

// The PTS rule of both parsers: assemble when a packet brings a new time.
bool TakesNewTime(CMpeg2ElementaryPacket* packet, long long& last) {
    const long long pts = packet != nullptr ? packet->GetPresentationTimestamp() : -1;
    if (pts < 0 || pts == last) return false;
    last = pts;
    return true;
}

// Times a new sample by the packet in which its first unit begins.
template <typename Sample>
int Place(Sample* sample, CMpeg2ElementaryPacketPayload* payload, long long windowOffset) {
    RObject<CMpeg2ElementaryPacket> packet;
    int offset = 0;
    int result = payload->GetPacket(windowOffset, packet, offset);
    if (result < 0 || packet == nullptr) return result;
    if ((result = sample->SetPresentationTimestamp(packet->GetPresentationTimestamp())) < 0) return result;
    if ((result = sample->SetDecodingTimestamp(packet->GetDecodingTimestamp())) < 0) return result;
    if (packet->GetPosition() >= 0 && (result = sample->SetPosition(packet->GetPosition())) < 0)
        return result;
    return sample->SetOffset(offset);
}

// A slice whose first_mb_in_slice is 0 (its first bit set).
bool StartsPicture(CMpeg4AvcNalUnit* unit) {
    RObject<CByteArray> bytes(unit->GetBuffer());
    return bytes != nullptr && bytes->GetLength() > 1 && (bytes->GetData(1) & 0x80) != 0;
}

// A delimiter always begins an access unit. Streams without delimiters
// (program stream muxers leave them out) are cut where the next picture
// begins: at a parameter set, SEI or the first slice of a picture
// (first_mb_in_slice 0) once the current unit holds a slice.
bool BeginsAvcAccessUnit(CMpeg4AvcNalUnit* unit, CMpeg2AvcSample* pending) {
    const unsigned char type = unit->GetUnitType();
    if (type == 9) return true;
    // The first access unit starts at a delimiter, a sequence parameter set
    // or the first slice of a picture: a data read starts its parser at the
    // picture's own packet, where a stream without delimiters has no more.
    if (pending == nullptr) return type == 7 || ((type == 1 || type == 5) && StartsPicture(unit));
    RObject<CMpeg4AvcAccessUnit> current(pending->GetAccessUnit());
    bool picture = false;
    RObject<CList<CMpeg4AvcNalUnit>> units(current->GetNalUnits());
    for (int i = 0; i < units->GetCount() && !picture; ++i) {
        RObject<CMpeg4AvcNalUnit> listed(units->Get(i));
        picture = listed != nullptr && listed->IsVideoCodingLayer();
    }
    if (!picture) return false;
    if (type == 6 || type == 7 || type == 8 || (type >= 14 && type <= 18)) return true;
    return (type == 1 || type == 5) && StartsPicture(unit);
}

// Moves the queued packets into the window and opens it.
int OpenWindow(CMpeg2ElementaryStream* stream, CList<CMpeg2ElementaryPacket>* queued,
               CMpeg2ElementaryPacketPayload* payload, RObject<CMemoryStream>& window) {
    for (int i = 0; i < queued->GetCount(); ++i) {
        RObject<CMpeg2ElementaryPacket> packet(queued->Get(i));
        if (packet != nullptr) payload->AddPacket(packet);
    }
    stream->ClearPackets();
    return payload->Begin(window);
}

} // namespace

// One PES packet per sample, aligned, timed as the sample.
int PackSamples(CMpeg2ElementaryStream* stream, CList<CMpeg2MediaSample>* samples,
                CList<CMpeg2ElementaryPacket>* packets) {
    for (int i = 0; i < samples->GetCount(); ++i) {
        RObject<CMpeg2MediaSample> sample(samples->Get(i));
        if (sample == nullptr) continue;
        const int length = sample->GetLength();
        if (length < 0) return length;
        RObject<CByteArray> bytes(new CByteArray(length));
        int result = sample->Write(bytes);
        if (result < 0) return result;
        RObject<CMpeg2ElementaryPacket> packet(new CMpeg2ElementaryPacket(stream->GetStreamIdentifier()));
        packet->SetDataAlignmentIndicator(true);
        if (sample->GetPresentationTimestamp() >= 0) {
            packet->SetPresentationTimestamp(sample->GetPresentationTimestamp());
            if (sample->GetDecodingTimestamp() >= 0 &&
                sample->GetDecodingTimestamp() != sample->GetPresentationTimestamp())
                packet->SetDecodingTimestamp(sample->GetDecodingTimestamp());
        }
        if ((result = packet->SetPayload(bytes)) < 0) return result;
        RObject<CByteArray> extra(sample->GetPrivateData());
        if ((result = packet->SetPrivateData(extra)) < 0) return result;
        if ((result = packets->Add(packet)) < 0) return result;
    }
    samples->Clear();
    return RESULT_OK;
}

namespace {

// Cuts the window's NAL units into access units: a new sample wherever
// `begins` says one starts, each unit added to the sample being made; the
// last sample goes out only with the final packet.
template <typename Sample, typename Unit, typename Begins>
int AssembleAccessUnits(CMpeg2ElementaryStream* stream, CList<CMpeg2ElementaryPacket>* packets,
                        CList<CMpeg2MediaSample>* samples, CMpeg2ElementaryPacketPayload* payload,
                        Sample*& pending, int64_t& scanned, bool final, Begins begins) {
    RObject<CMemoryStream> window;
    int result = OpenWindow(stream, packets, payload, window);
    if (result < 0) return result;
    for (;;) {
        RObject<Unit> unit;
        if ((result = Unit::Read(window, final, *&unit, scanned)) < 0) return result;
        if (unit == nullptr) break;
        if (begins(unit, pending)) {
            if (pending != nullptr && (result = samples->Add(pending)) < 0) return result;
            ReleaseReference(pending);
            pending = new Sample();
            if ((result = Place(pending, payload, unit->GetPosition())) < 0) return result;
        }
        if (pending == nullptr) continue;
        RObject<std::remove_pointer_t<decltype(pending->GetAccessUnit())>> access(pending->GetAccessUnit());
        if ((result = access->AddNalUnit(unit)) < 0) return result;
    }
    if ((result = payload->End(window)) < 0) return result;
    if (final && pending != nullptr) {
        result = samples->Add(pending);
        ReleaseReference(pending);
        pending = nullptr;
    }
    return result < 0 ? result : RESULT_OK;
}

} // namespace

// ---- H.264 sample

CMpeg2AvcSample::CMpeg2AvcSample()
    : CMpeg2MediaSample(FourCharCode("h264")), accessUnit(new CMpeg4AvcAccessUnit()) {}

CMpeg2AvcSample::~CMpeg2AvcSample() {
    ReleaseReference(accessUnit);
}

bool CMpeg2AvcSample::IsReference() {
    return CMpeg2MediaSample::IsReference() && accessUnit != nullptr && accessUnit->ContainsNalUnit(7) &&
           accessUnit->ContainsNalUnit(8);
}

int CMpeg2AvcSample::GetLength() {
    return accessUnit != nullptr ? accessUnit->GetH264Length() : 0;
}

int CMpeg2AvcSample::Read(CByteArray* array) {
    if (array == nullptr) return RESULT_ARGUMENT_NULL;
    return accessUnit->ReadH264(array, array->GetLength());
}

int CMpeg2AvcSample::Read(CMemoryStream* stream) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    return accessUnit->ReadH264(stream, static_cast<int>(stream->GetLength()));
}

int CMpeg2AvcSample::Read(CStream* stream, int length) {
    return accessUnit->ReadH264(stream, length);
}

int CMpeg2AvcSample::Write(CByteArray* array) {
    return accessUnit->WriteH264(array);
}

int CMpeg2AvcSample::Write(CStream* stream) {
    return accessUnit->WriteH264(stream);
}

CMpeg4AvcAccessUnit* CMpeg2AvcSample::GetAccessUnit() const {
    return AddReference(accessUnit);
}

int CMpeg2AvcSample::SetAccessUnit(CMpeg4AvcAccessUnit* unit) {
    Replace(accessUnit, unit);
    return RESULT_OK;
}

// ---- H.265 sample

CMpeg2HevcSample::CMpeg2HevcSample()
    : CMpeg2MediaSample(FourCharCode("h265")), accessUnit(new CMpegHevcAccessUnit()) {}

CMpeg2HevcSample::~CMpeg2HevcSample() {
    ReleaseReference(accessUnit);
}

bool CMpeg2HevcSample::IsReference() {
    return CMpeg2MediaSample::IsReference() && accessUnit != nullptr && accessUnit->ContainsNalUnit(32);
}

int CMpeg2HevcSample::GetLength() {
    return accessUnit != nullptr ? accessUnit->GetH265Length() : 0;
}

int CMpeg2HevcSample::Read(CByteArray* array) {
    if (array == nullptr) return RESULT_ARGUMENT_NULL;
    return accessUnit->ReadH265(array, array->GetLength());
}

int CMpeg2HevcSample::Read(CMemoryStream* stream) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    return Read(stream, static_cast<int>(stream->GetLength() - stream->GetPosition()));
}

int CMpeg2HevcSample::Read(CStream* stream, int length) {
    RObject<CByteArray> bytes;
    const int result = ReadWhole(stream, length, bytes);
    if (result < 0) return result;
    return accessUnit->ReadH265(bytes, length);
}

int CMpeg2HevcSample::Write(CByteArray* array) {
    return accessUnit->WriteH265(array);
}

int CMpeg2HevcSample::Write(CStream* stream) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    const int length = GetLength();
    if (length < 0) return length;
    RObject<CByteArray> bytes(new CByteArray(length));
    const int result = accessUnit->WriteH265(bytes);
    if (result < 0) return result;
    return stream->Write(bytes);
}

CMpegHevcAccessUnit* CMpeg2HevcSample::GetAccessUnit() const {
    return AddReference(accessUnit);
}

int CMpeg2HevcSample::SetAccessUnit(CMpegHevcAccessUnit* unit) {
    Replace(accessUnit, unit);
    return RESULT_OK;
}

// ---- H.264 stream

CMpeg2AvcStream::CMpeg2AvcStream()
    : CMpeg2ElementaryStream(FourCharCode("h264")), payload(new CMpeg2ElementaryPacketPayload()) {
    SetStreamIdentifier(0xE0);
}

CMpeg2AvcStream::~CMpeg2AvcStream() {
    ReleaseReference(pending);
    payload->Release();
}

bool CMpeg2AvcStream::CanAssemble(CMpeg2ElementaryPacket* packet) {
    return TakesNewTime(packet, lastPts);
}

int CMpeg2AvcStream::Assemble(bool final) {
    return AssembleAccessUnits<CMpeg2AvcSample, CMpeg4AvcNalUnit>(
        this, GetPacketList(), GetSampleList(), payload, pending, scanned, final, BeginsAvcAccessUnit);
}

int CMpeg2AvcStream::Fragment() {
    return PackSamples(this, GetSampleList(), GetPacketList());
}

// ---- H.265 stream

CMpeg2HevcStream::CMpeg2HevcStream()
    : CMpeg2ElementaryStream(FourCharCode("h265")), payload(new CMpeg2ElementaryPacketPayload()) {
    SetStreamIdentifier(0xE0);
}

CMpeg2HevcStream::~CMpeg2HevcStream() {
    ReleaseReference(pending);
    payload->Release();
}

bool CMpeg2HevcStream::CanAssemble(CMpeg2ElementaryPacket* packet) {
    return TakesNewTime(packet, lastPts);
}

// A delimiter begins an access unit once the current one holds a picture.
int CMpeg2HevcStream::Assemble(bool final) {
    return AssembleAccessUnits<CMpeg2HevcSample, CMpegHevcNalUnit>(
        this, GetPacketList(), GetSampleList(), payload, pending, scanned, final,
        [](CMpegHevcNalUnit* unit, CMpeg2HevcSample* current) {
            if (!unit->IsAccessUnitDelimiter()) return false;
            RObject<CMpegHevcAccessUnit> access(current != nullptr ? current->GetAccessUnit() : nullptr);
            return access == nullptr || access->ContainsVideoCodingLayer();
        });
}

int CMpeg2HevcStream::Fragment() {
    return PackSamples(this, GetSampleList(), GetPacketList());
}

} // namespace Orvelle::Kiv
