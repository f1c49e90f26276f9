#pragma once

#include <cstdint>
#include <vector>

namespace Orvelle::Kiv {

class CMpeg4AvcDecoderConfiguration;
class CMpeg4AvcProperties;
class CVideoProperties;
class CVideoSample;

// The H.264 extension of the input properties: the one they carry, else one
// made from the avcC bytes of their decoder-specific information (its SPS
// left out when it does not parse). 0 and null when they carry no
// configuration; the record's error when its bytes do not parse.
int GetAvcProperties(const CVideoProperties* properties, CMpeg4AvcProperties*& out);

// Only the avcC record of the same (its parameter sets left unparsed, as
// samples need it): one reference for the caller, or null.
CMpeg4AvcDecoderConfiguration* GetAvcConfiguration(const CVideoProperties* properties);

// The sample's access unit written anew in format ('avc1' or 'h264') without
// access unit delimiter; with parameterSets, the configuration's first SPS and
// PPS go in front when the unit lacks them. sampleFormat tells how plain
// sample bytes are framed; a sample holding a parsed access unit is taken as it is.
int RewriteAvcSample(CVideoSample* sample, unsigned int sampleFormat,
                     CMpeg4AvcDecoderConfiguration* configuration, unsigned int format, bool parameterSets,
                     std::vector<uint8_t>& out);

} // namespace Orvelle::Kiv
