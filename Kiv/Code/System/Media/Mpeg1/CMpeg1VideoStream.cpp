#include "Media/Mpeg1/CMpeg1VideoStream.h"

#include "CByteArray.h"
#include "CMemoryStream.h"
#include "Media/Mpeg1/CMpeg1VideoAccessUnit.h"
#include "Media/Mpeg4/NalUnitBytes.h"
#include "RObject.h"
#include "Result.h"

#include <cstring>

namespace Orvelle::Kiv {

namespace {

constexpr int kPicture = 0x00;
constexpr int kSequenceHeader = 0xB3;
constexpr int kGroupOfPictures = 0xB8;

bool StartsUnit(int code) {
    return code == kPicture || code == kSequenceHeader || code == kGroupOfPictures;
}

// The first 00 00 01 at or after from with one more byte (the code) below
// end; -1 when none.
int64_t NextStartCode(const unsigned char* bytes, int64_t from, int64_t end) {
    return NalUnitBytes::FindStartCodePrefix(bytes, from, end - 1);
}

} // namespace

// ---- sample

CMpeg1VideoSample::CMpeg1VideoSample()
    : CMpeg1MediaSample(FourCharCode("m1v ")), unit(new CMpeg1VideoAccessUnit()) {}

CMpeg1VideoSample::~CMpeg1VideoSample() {
    unit->Release();
}

bool CMpeg1VideoSample::IsReference() {
    return unit->ContainsCodingUnit(kGroupOfPictures);
}

int CMpeg1VideoSample::GetLength() {
    return unit->GetLength();
}

int CMpeg1VideoSample::Read(CStream* stream, int length) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    if (length < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    return unit->Read(stream, length, false);
}

int CMpeg1VideoSample::Write(CStream* stream) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    return unit->Write(stream);
}

CMpeg1VideoAccessUnit* CMpeg1VideoSample::GetAccessUnit() const {
    return AddReference(unit);
}

// ---- parser

CMpeg1VideoStream::CMpeg1VideoStream()
    : CMpeg1ElementaryStream(FourCharCode("m1v ")), window(new CMpeg1ElementaryPacketPayload()) {
    SetStreamIdentifier(0xE0);
}

CMpeg1VideoStream::~CMpeg1VideoStream() {
    window->Release();
}

bool CMpeg1VideoStream::CanAssemble(CMpeg1ElementaryPacket* packet) {
    const long long pts = packet != nullptr ? packet->GetPresentationTimestamp() : -1;
    if (pts < 0 || pts == lastPts) return false;
    lastPts = pts;
    return true;
}

int CMpeg1VideoStream::AddSample(CMemoryStream* stream, long long start, long long end) {
    RObject<CMpeg1ElementaryPacket> packet;
    int offset = 0;
    int result = window->GetCurrentPacket(start, packet, offset);
    if (result < 0) return result;
    RObject<CMpeg1VideoSample> sample(new CMpeg1VideoSample());
    if ((result = stream->Seek(start, CStream::Begin)) < 0) return result;
    const int length = static_cast<int>(end - start);
    const unsigned char* bytes = stream->GetData();
    // A start code without its type byte at the very end is left to the
    // access unit's own scan, which refuses it.
    if (end >= 3 && bytes[end - 3] == 0 && bytes[end - 2] == 0 && bytes[end - 1] == 1 &&
        (unitStarts.empty() || unitStarts.back() + start + 4 <= end - 3)) {
        if ((result = sample->Read(static_cast<CStream*>(stream), length)) < 0) return result;
    } else {
        // The access unit takes the start codes the scan found.
        RObject<CMpeg1VideoAccessUnit> unit(sample->GetAccessUnit());
        if ((result = unit->Read(static_cast<CStream*>(stream), length, unitStarts.data(),
                                 static_cast<int>(unitStarts.size()))) < 0)
            return result;
    }
    sample->SetPosition(packet->GetPosition());
    sample->SetOffset(offset);
    if (packet->GetPresentationTimestamp() >= 0 && packet != timedPacket) {
        timedPacket = packet;
        sample->SetPresentationTimestamp(packet->GetPresentationTimestamp());
        sample->SetDecodingTimestamp(packet->GetDecodingTimestamp());
    }
    return GetSampleList()->Add(sample);
}

int CMpeg1VideoStream::Assemble(bool flush) {
    CList<CMpeg1ElementaryPacket>* packets = GetPacketList();
    packets->ResetCursor();
    while (packets->MoveCursor()) {
        RObject<CMpeg1ElementaryPacket> packet(packets->GetCursor()->GetCurrent());
        if (packet == nullptr) continue;
        const int result = window->AddPacket(packet);
        if (result < 0) return result;
    }
    packets->Clear();

    RObject<CMemoryStream> stream;
    int result = window->Begin(stream);
    if (result < 0) return result;
    const unsigned char* bytes = stream->GetData();
    const long long end = stream->GetLength();
    long long start = stream->GetPosition();
    long long i = start + scanned;
    for (;;) {
        const int64_t found = NextStartCode(bytes, i, end);
        if (found < 0) {
            // Scanned up to the last three bytes, which may begin a start code.
            if (i + 4 <= end) i = end - 3;
            break;
        }
        i = found;
        const int code = bytes[i + 3];
        if (!inUnit) {
            if (StartsUnit(code)) {
                start = i;
                inUnit = true;
                hasPicture = code == kPicture;
                hasGop = code == kGroupOfPictures;
                unitStarts.assign(1, 0);
            }
        } else if (StartsUnit(code) && hasPicture) {
            if ((result = AddSample(stream, start, i)) < 0) return result;
            start = i;
            hasPicture = code == kPicture;
            hasGop = code == kGroupOfPictures;
            unitStarts.assign(1, 0);
        } else {
            if (code == kPicture)
                hasPicture = true;
            else if (code == kGroupOfPictures)
                hasGop = true;
            unitStarts.push_back(static_cast<int>(i - start));
        }
        i += 4;
    }
    if (flush && inUnit && end > start) {
        if ((result = AddSample(stream, start, end)) < 0) return result;
        start = end;
        inUnit = hasPicture = hasGop = false;
        unitStarts.clear();
    }
    if (!inUnit) {
        // Bytes before any unit are dropped, but the last three may begin a start code.
        start = end - 3 > start ? end - 3 : start;
        if (flush) start = end;
        i = start;
    }
    scanned = i - start;
    if ((result = stream->Seek(start, CStream::Begin)) < 0) return result;
    return window->End(stream);
}

int CMpeg1VideoStream::Fragment() {
    CList<CMpeg1MediaSample>* samples = GetSampleList();
    samples->ResetCursor();
    while (samples->MoveCursor()) {
        RObject<CMpeg1MediaSample> sample(samples->GetCursor()->GetCurrent());
        if (sample == nullptr) continue;
        RObject<CByteArray> bytes(new CByteArray(sample->GetLength()));
        int result = sample->Write(bytes);
        if (result < 0) return result;
        RObject<CMpeg1ElementaryPacket> packet(new CMpeg1ElementaryPacket(GetStreamIdentifier()));
        if (sample->GetPresentationTimestamp() >= 0) {
            packet->SetPresentationTimestamp(sample->GetPresentationTimestamp());
            if (sample->GetDecodingTimestamp() >= 0 &&
                sample->GetDecodingTimestamp() != sample->GetPresentationTimestamp())
                packet->SetDecodingTimestamp(sample->GetDecodingTimestamp());
        }
        packet->SetPayload(bytes);
        if ((result = GetPacketList()->Add(packet)) < 0) return result;
    }
    samples->Clear();
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
