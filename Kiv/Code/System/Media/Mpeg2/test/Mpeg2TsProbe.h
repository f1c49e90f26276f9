#pragma once

// What the transport stream tests ask of ffprobe and ffmpeg, and how they
// take every sample out of a container reader.
#include "RObject.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Orvelle::Kiv {
class CAudioSample;
class CContainerReader;
class CMediaSample;
class CMemoryDataReference;
class CMpegPacketizedContainerDataReference;
class CVideoSample;
} // namespace Orvelle::Kiv

namespace Mpeg2TsProbe {

using Bytes = std::vector<unsigned char>;

struct ProbedPacket {
    long long pts = -1;
    long long dts = -1;
    int size = 0;
    bool key = false;
    Bytes data; // the packet's bytes as ffmpeg's demuxer hands them out
};

// The packets of one stream ("v:0", "a:0") in file order, with their bytes.
// Without withBytes only the timing, size and key flag.
std::vector<ProbedPacket> Packets(const std::string& path, const char* stream, bool withBytes = true);

uint32_t Crc32(const Bytes& bytes);
// The bytes a data reference holds while locked.
Bytes Loaded(Orvelle::Kiv::CMemoryDataReference* reference);
// The sample's reference into the file (borrowed).
Orvelle::Kiv::CMpegPacketizedContainerDataReference* ReferenceOf(Orvelle::Kiv::CMediaSample* sample);
// The CRCs of the NAL units of Annex B bytes, start codes and trailing
// zero bytes left out: what stays when start codes change length.
std::vector<uint32_t> NalUnits(const Bytes& bytes);

// Every sample of every medium, taken as a player takes them (whatever is
// ready), so that one medium's full queue never holds the index thread.
struct AllSamples {
    std::vector<Orvelle::Kiv::RObject<Orvelle::Kiv::CVideoSample>> video;
    std::vector<std::vector<Orvelle::Kiv::RObject<Orvelle::Kiv::CAudioSample>>> audio;
};
AllSamples ReadAll(Orvelle::Kiv::CContainerReader* reader);

// The samples that carry data: a leading gap left out.
template <typename T> std::vector<T> Real(const std::vector<T>& samples) {
    std::vector<T> out;
    for (const T& s : samples)
        if (s->HasDataReference()) out.push_back(s);
    return out;
}

} // namespace Mpeg2TsProbe
