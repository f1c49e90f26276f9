#include "Media/Mpeg2/Mpeg2VideoStreams.h"

#include "CByteArray.h"
#include "CList.h"
#include "CMemoryStream.h"
#include "Media/Mpeg2/CMpeg2VideoAccessUnit.h"
#include "Media/Mpeg4/NalUnitBytes.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

// ---- sample

CMpeg2VideoSample::CMpeg2VideoSample()
    : CMpeg2MediaSample(FourCharCode("mpgv")), unit(new CMpeg2VideoAccessUnit()) {}

CMpeg2VideoSample::CMpeg2VideoSample(const unsigned char* data, int length) : CMpeg2VideoSample() {
    // Bytes without a start code leave the access unit empty.
    if (data != nullptr && length > 0) unit->Read(data, length, false);
}

CMpeg2VideoSample::CMpeg2VideoSample(const unsigned char* data, int length, const std::vector<int>& starts,
                                     bool measureSlices)
    : CMpeg2VideoSample() {
    if (data == nullptr || length <= 0) return;
    const int count = static_cast<int>(starts.size());
    const int read = measureSlices ? unit->ReadMeasured(data, length, starts.data(), count)
                                   : unit->Read(data, length, starts.data(), count);
    if (read == RESULT_ARGUMENT_OUT_OF_RANGE) unit->Read(data, length, false);
}

CMpeg2VideoSample::~CMpeg2VideoSample() {
    unit->Release();
}

bool CMpeg2VideoSample::IsReference() {
    return GetPresentationTimestamp() >= 0 &&
           unit->ContainsCodingUnit(CMpeg2VideoCodingUnit::SequenceHeaderCode) &&
           unit->ContainsCodingUnit(CMpeg2VideoCodingUnit::SliceStartCode) &&
           unit->ContainsCodingUnit(CMpeg2VideoCodingUnit::GroupStartCode);
}

int CMpeg2VideoSample::GetLength() {
    return unit->GetWrittenLength();
}

int CMpeg2VideoSample::Read(CByteArray* array) {
    if (array == nullptr) return RESULT_ARGUMENT_NULL;
    return unit->Read(array, array->GetLength(), false);
}

int CMpeg2VideoSample::Read(CMemoryStream* stream) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    return unit->Read(stream, false);
}

int CMpeg2VideoSample::Read(CStream* stream, int length) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    if (length < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    return unit->Read(stream, length, false);
}

int CMpeg2VideoSample::Write(CStream* stream) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    const int result = unit->Write(stream);
    return result < 0 ? result : RESULT_OK;
}

CMpeg2VideoAccessUnit* CMpeg2VideoSample::GetAccessUnit() const {
    return AddReference(unit);
}

bool CMpeg2VideoSample::ContainsCodingUnit(unsigned char code) const {
    return unit->ContainsCodingUnit(code);
}

int CMpeg2VideoSample::GetPictureCodingType() const {
    RObject<CMpeg2VideoCodingUnit> header(unit->GetCodingUnitOfType(CMpeg2VideoCodingUnit::PictureStartCode));
    if (header == nullptr) return 0;
    CMpeg2VideoPictureHeader picture;
    return picture.Read(header.ObjectPointer()) < 0 ? 0 : picture.pictureCodingType;
}

// ---- stream

CMpeg2VideoStream::CMpeg2VideoStream()
    : CMpeg2ElementaryStream(FourCharCode("mpgv")), payload(new CMpeg2ElementaryPacketPayload()) {
    SetStreamIdentifier(0xE0);
}

CMpeg2VideoStream::~CMpeg2VideoStream() {
    ReleaseReference(timedPacket);
    payload->Release();
}

// The payload is parsed each time a packet starts a new picture: one with a
// new presentation time stamp. The bytes of packets without one wait.
bool CMpeg2VideoStream::CanAssemble(CMpeg2ElementaryPacket* packet) {
    const long long pts = packet != nullptr ? packet->GetPresentationTimestamp() : -1;
    if (pts < 0 || pts == lastPts) return false;
    lastPts = pts;
    return true;
}

// One PES packet an access unit, aligned, with the unit's time stamps.
int CMpeg2VideoStream::Fragment() {
    return PackSamples(this, GetSampleList(), GetPacketList());
}

int CMpeg2VideoStream::Emit(const unsigned char* data, long long start, long long end, long long pictureAt) {
    RObject<CMpeg2VideoSample> sample(
        new CMpeg2VideoSample(data + start, static_cast<int>(end - start), starts, !keepsSlices));
    starts.clear();
    RObject<CMpeg2ElementaryPacket> packet;
    int offset = 0;
    payload->GetPacket(start, packet, offset);
    if (packet != nullptr) {
        if (packet->GetPosition() >= 0) sample->SetPosition(packet->GetPosition());
        sample->SetOffset(offset);
    }
    // Muxers differ on where a unit commences: at the headers that lead into
    // the picture or at the picture start code. The packet of the unit's first
    // byte is asked first, then that of the picture start code; each packet's
    // timestamps go to one unit only.
    for (long long at : {start, pictureAt}) {
        if (at != start) payload->GetPacket(at, packet, offset);
        if (packet == nullptr || packet.ObjectPointer() == timedPacket ||
            packet->GetPresentationTimestamp() < 0)
            continue;
        ReleaseReference(timedPacket);
        timedPacket = AddReference(packet.ObjectPointer());
        sample->SetPresentationTimestamp(packet->GetPresentationTimestamp());
        sample->SetDecodingTimestamp(packet->GetDecodingTimestamp());
        break;
    }
    return GetSampleList()->Add(sample);
}

int CMpeg2VideoStream::Assemble(bool final) {
    CList<CMpeg2ElementaryPacket>* queued = GetPacketList();
    for (int i = 0; i < queued->GetCount(); ++i) {
        RObject<CMpeg2ElementaryPacket> packet(queued->Get(i));
        if (packet != nullptr) payload->AddPacket(packet);
    }
    ClearPackets();

    RObject<CMemoryStream> window;
    int result = payload->Begin(window);
    if (result < 0) return result;
    const unsigned char* data = window->GetData();
    const long long length = window->GetLength();
    // The window starts at the mark: the current access unit's first byte,
    // or where the scan stopped when none is open.
    const long long base = window->GetPosition();
    long long start = base;
    long long pictureAt = picture >= 0 ? base + picture : -1;
    long long i = base + scanned;
    while (i + 3 < length) {
        // The next 00 00 01 with its code byte in the window: the library's
        // byte search finds it, not a loop over every byte. Of 00 00 00 01
        // the prefix is the last three bytes.
        long long at = NalUnitBytes::FindStartCode(data, i, length);
        if (at >= 0 && data[at + 2] == 0) ++at;
        if (at < 0 || at + 3 >= length) {
            // None: the scan stops where one could still begin.
            i = length - 3;
            break;
        }
        i = at;
        const unsigned char code = data[i + 3];
        if (code == 0xB3 || code == 0xB8 || code == 0x00) {
            if (open && pictureAt >= 0) {
                if ((result = Emit(data, start, i, pictureAt)) < 0) return result;
                open = false;
                pictureAt = -1;
            }
            if (!open) {
                open = true;
                start = i;
                starts.clear();
            }
            if (code == 0x00) pictureAt = i;
            starts.push_back(static_cast<int>(i - start));
        } else if (code == 0xB7 && open) {
            // The sequence end code closes the access unit and is no part of it.
            if (pictureAt >= 0 && (result = Emit(data, start, i, pictureAt)) < 0) return result;
            open = false;
            pictureAt = -1;
            start = i + 4;
            starts.clear();
        } else if (open) {
            starts.push_back(static_cast<int>(i - start));
        }
        i += 4;
    }
    if (final) {
        if (open && pictureAt >= 0 && (result = Emit(data, start, length, pictureAt)) < 0) return result;
        open = false;
        pictureAt = -1;
        start = length;
        i = length;
    }
    if (!open) start = i < length ? i : length;
    // Keep the bytes from the open access unit (or the unscanned tail) on.
    scanned = i - start;
    picture = pictureAt >= 0 ? pictureAt - start : -1;
    if ((result = window->Seek(start, CStream::Begin)) < 0) return result;
    return payload->End(window);
}

} // namespace Orvelle::Kiv
