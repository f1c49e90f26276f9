#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Orvelle::Kiv {

// What the first sequence parameter set of an avcC record says of the picture.
struct H264SequenceInfo {
    int profile = 0;
    int width = 0;  // after cropping
    int height = 0; // after cropping
    int aspectNumerator = 0;
    int aspectDenominator = 0;
};

// False when the record holds no readable sequence parameter set.
bool ReadAvcConfigurationSps(const std::vector<uint8_t>& avcC, H264SequenceInfo& info);

// The length of the NAL unit length fields the record announces (1, 2 or 4), 4 without a record.
int AvcLengthSize(const std::vector<uint8_t>& avcC);
// The first sequence and picture parameter sets of the record (empty when missing).
void AvcParameterSets(const std::vector<uint8_t>& avcC, std::vector<uint8_t>& sps, std::vector<uint8_t>& pps);
// Length-prefixed NAL units into an Annex B byte stream (4-byte start codes); a
// length past the end ends the conversion.
std::vector<uint8_t> AvcToAnnexB(const uint8_t* data, size_t length, int lengthSize);
// An Annex B access unit into NAL units prefixed by their length (lengthSize
// bytes), without access unit delimiters.
std::vector<uint8_t> AnnexBToAvc(const uint8_t* data, size_t length, int lengthSize);
// Whether an Annex B byte stream holds a NAL unit of that type.
bool AnnexBHasUnit(const std::vector<uint8_t>& stream, int type);

} // namespace Orvelle::Kiv
