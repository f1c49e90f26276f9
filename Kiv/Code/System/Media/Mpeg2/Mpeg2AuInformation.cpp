#include "Media/Mpeg2/Mpeg2AuInformation.h"

#include "CBitStream.h"
#include "CByteArray.h"
#include "CList.h"
#include "Media/Mpeg4/CMpeg4AvcAccessUnit.h"
#include "Media/Mpeg4/CMpeg4AvcNalUnit.h"
#include "Media/Mpeg4/CMpeg4AvcSliceHeader.h"
#include "Media/Mpeg4/CMpeg4AvcSpsNalUnit.h"
#include "RObject.h"
#include "Result.h"

#include <cmath>

namespace Orvelle::Kiv {

namespace {

constexpr double ListedRates[8] = {24000.0 / 1001, 24, 25, 30000.0 / 1001, 30, 50, 60000.0 / 1001, 60};
constexpr int BitstreamBytes = 1024;

} // namespace

int CMpeg2AuInformation::Create(double frameRate, CMpeg2AuInformation*& out) {
    int code = 0;
    double nearest = 1;
    for (int i = 0; i < 8; ++i) {
        const double distance = std::fabs(frameRate - ListedRates[i]);
        // Strictly nearer only: on a tie the smaller code stays.
        if (distance < nearest) {
            nearest = distance;
            code = i + 1;
        }
    }
    if (code == 0) return RESULT_NOT_IMPLEMENTED;
    out = new CMpeg2AuInformation();
    out->frameRateCode = uint8_t(code);
    return RESULT_OK;
}

int CMpeg2AuInformation::ConsumeAccessUnit(CMpeg4AvcSpsNalUnit* sps, CMpeg4AvcPpsNalUnit* pps,
                                           CMpeg4AvcAccessUnit* unit, int64_t pts) {
    if (sps == nullptr || pps == nullptr || unit == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CMpeg4AvcNalUnit> slice;
    unit->ResetNalUnits();
    while (unit->MoveNextNalUnit()) {
        CMpeg4AvcNalUnit* current = nullptr;
        if (unit->GetCurrentNalUnit(current) < 0 || current == nullptr) continue;
        slice = current;
        if (current->GetUnitType() == 1 || current->GetUnitType() == 5) break;
    }
    if (slice == nullptr) return RESULT_BAD_ORDER_ERROR;
    RObject<CMpeg4AvcSliceHeader> header(new CMpeg4AvcSliceHeader());
    const int result = header->Read(sps, pps, slice);
    if (result < 0) return result;
    switch (header->GetSliceType()) {
    case 0:
    case 5:
        codingType = 2;
        break;
    case 1:
    case 6:
        codingType = 1;
        break;
    case 2:
    case 7:
        codingType = slice->GetUnitType() == 5 ? 8 : 4;
        break;
    default:
        return RESULT_UNEXPECTED;
    }
    referenceIndication = uint8_t(slice->GetReferencePictureIdcFlag());
    pictureStructure = uint8_t(header->GetPictureStructure() & 3);
    ptsBits = uint32_t(uint64_t(pts) >> 1);
    profile = sps->GetProfile();
    constraints = uint8_t(sps->GetConstraints() >> 5 & 7);
    level = sps->GetLevel();
    return RESULT_OK;
}

int CMpeg2AuInformation::GetBitstream(CByteArray*& out) const {
    RObject<CBitStream> bits(new CBitStream(BitstreamBytes * 8));
    CBitStream* w = bits.ObjectPointer();
    int result = w->Write(8, 0x02); // data_field_tag: AU_information
    if (result == RESULT_OK) result = w->Write(8, 10);
    if (result == RESULT_OK) result = w->Write(4, 2); // H.264
    if (result == RESULT_OK) result = w->Write(4, codingType);
    if (result == RESULT_OK) result = w->Write(2, referenceIndication);
    if (result == RESULT_OK) result = w->Write(2, pictureStructure);
    // PTS, profile and stream information present; no trick mode.
    if (result == RESULT_OK) result = w->Write(4, 0xE);
    if (result == RESULT_OK) result = w->Write(32, ptsBits);
    if (result == RESULT_OK) result = w->Write(4, 0);
    if (result == RESULT_OK) result = w->Write(4, frameRateCode);
    if (result == RESULT_OK) result = w->Write(8, profile);
    if (result == RESULT_OK) result = w->Write(3, constraints);
    if (result == RESULT_OK) result = w->Write(5, 0);
    if (result == RESULT_OK) result = w->Write(8, level);
    if (result != RESULT_OK) return result;
    out = w->ToByteArray();
    return RESULT_OK;
}

int CMpeg2AuInformation::Read(CMpeg4AvcSpsNalUnit* sps, CMpeg4AvcPpsNalUnit* pps, CMpeg4AvcAccessUnit* unit,
                              int64_t pts, CByteArray*& out) {
    const int result = ConsumeAccessUnit(sps, pps, unit, pts);
    return result < 0 ? result : GetBitstream(out);
}

// ---- ETV data

CMpeg2EtvStream::CMpeg2EtvStream() : CMpeg2ElementaryStream(TypeId) {
    SetStreamIdentifier(0xC0);
}

bool CMpeg2EtvStream::CanAssemble(CMpeg2ElementaryPacket* packet) {
    if (packet == nullptr) return false;
    // The packets are dropped unread, so dropping them early loses nothing.
    if (GetPacketList()->GetCount() >= PacketLimit) return true;
    const long long pts = packet->GetPresentationTimestamp();
    if (pts < 0 || pts == lastPts) return false;
    lastPts = pts;
    return true;
}

int CMpeg2EtvStream::Assemble(bool) {
    GetPacketList()->Clear();
    return RESULT_OK;
}

int CMpeg2EtvStream::Fragment() {
    return PackSamples(this, GetSampleList(), GetPacketList());
}

} // namespace Orvelle::Kiv
