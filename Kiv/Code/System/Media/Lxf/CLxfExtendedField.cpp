#include "Media/Lxf/CLxfExtendedField.h"

#include "CBinaryReader.h"
#include "Result.h"

namespace Orvelle::Kiv {

int CLxfExtendedField::Write(CBinaryWriter*) {
    return RESULT_NOT_IMPLEMENTED;
}

CLxfExtendedField* CLxfExtendedField::Create(int fieldType) {
    switch (fieldType) {
    case VideoInfoType:
        return new CLxfVideoInfoField();
    case AudioTrackInfoType:
        return new CLxfAudioTrackInfo();
    default:
        return new CLxfDefaultExtendedField();
    }
}

int CLxfVideoInfoField::Read(CBinaryReader* reader, int) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    uint8_t map[12];
    int result = reader->ReadBytes(map, sizeof map);
    if (result < 0) return result;
    uint32_t word = 0;
    result = reader->ReadInt32(&word);
    if (result < 0) return result;
    // Only the highest set bit of the map counts; none set reads as bit 0.
    int highest = 0;
    for (int k = 11; k >= 0 && highest == 0; --k) {
        for (int i = 7; i >= 0; --i) {
            if (map[k] & (1u << i)) {
                highest = 8 * k + i;
                break;
            }
        }
    }
    frameRateCode = highest % 8;
    scanType = (highest / 8) % 2;
    verticalSizeCode = highest / 16;
    lowBits = static_cast<uint8_t>(word & 0x0F);
    chromaFormat = static_cast<uint8_t>((word >> 4) & 0x07);
    pixelAspectRatio = static_cast<uint8_t>((word >> 7) & 0x03);
    return 0;
}

int CLxfAudioTrackInfo::Read(CBinaryReader* reader, int length) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    const int kept = length < static_cast<int>(sizeof bytes) ? length : static_cast<int>(sizeof bytes);
    int result = reader->ReadBytes(bytes, kept);
    if (result < 0) return result;
    if (length > kept) {
        result = reader->Skip(length - kept);
        if (result < 0) return result;
    }
    return 0;
}

int CLxfAudioTrackInfo::GetAudioTrackInfo(int track, uint8_t& low, uint8_t& high, uint8_t& second) const {
    if (track < 0 || track >= TrackCount) return RESULT_ARGUMENT_OUT_OF_RANGE;
    low = bytes[2 * track] & 0x0F;
    high = bytes[2 * track] >> 4;
    second = bytes[2 * track + 1];
    return 0;
}

int CLxfDefaultExtendedField::Read(CBinaryReader* reader, int count) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    if (count < 0 || count > static_cast<int>(sizeof data)) return RESULT_ARGUMENT_OUT_OF_RANGE;
    length = count;
    const int result = reader->ReadBytes(data, count);
    return result < 0 ? result : 0;
}

} // namespace Orvelle::Kiv
