#include "Mpeg2TsProbe.h"

#include "Media/CAudioSample.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMemoryDataReference.h"
#include "Media/Mpeg2/Mpeg2PacketizedDataReference.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainer.h"
#include "MediaTestFiles.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

using namespace Orvelle::Kiv;

namespace Mpeg2TsProbe {

std::vector<ProbedPacket> Packets(const std::string& path, const char* stream, bool withBytes) {
    const std::string text =
        MediaTest::RunCommand("ffprobe -v error -select_streams " + std::string(stream) +
                              " -show_entries packet=pts,dts,size,flags -of csv=p=0 '" + path + "'");
    std::vector<ProbedPacket> packets;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream row(line);
        std::string field;
        while (std::getline(row, field, ','))
            fields.push_back(field);
        if (fields.size() < 4) continue;
        ProbedPacket packet;
        if (fields[0] != "N/A") packet.pts = std::stoll(fields[0]);
        if (fields[1] != "N/A") packet.dts = std::stoll(fields[1]);
        packet.size = std::stoi(fields[2]);
        packet.key = fields[3].find('K') != std::string::npos;
        packets.push_back(packet);
    }
    if (!withBytes) return packets;
    // The same packets' bytes, one after the other.
    const std::string dump = path + "." + std::string(1, stream[0]) + ".data";
    MediaTest::RunCommand("ffmpeg -v error -y -i '" + path + "' -map 0:" + stream + " -c copy -f data '" +
                          dump + "'");
    const Bytes all = MediaTest::ReadFile(dump);
    size_t at = 0;
    for (ProbedPacket& packet : packets) {
        const size_t size = static_cast<size_t>(packet.size);
        if (at + size > all.size()) {
            ADD_FAILURE() << "ffmpeg's data dump of " << stream << " is shorter than ffprobe's packets";
            break;
        }
        packet.data.assign(all.begin() + static_cast<long>(at), all.begin() + static_cast<long>(at + size));
        at += size;
    }
    return packets;
}

uint32_t Crc32(const Bytes& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int i = 0; i < 8; ++i)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

Bytes Loaded(CMemoryDataReference* reference) {
    RObject<CLockedDataReference> view(new CLockedDataReference(reference));
    if (view->GetData() == nullptr) return {};
    return Bytes(view->GetData(), view->GetData() + view->GetLength());
}

CMpegPacketizedContainerDataReference* ReferenceOf(CMediaSample* sample) {
    RObject<CMediaSampleDataReference> reference(sample->GetDataReference());
    return static_cast<CMpegPacketizedContainerDataReference*>(reference.ObjectPointer());
}

std::vector<uint32_t> NalUnits(const Bytes& bytes) {
    std::vector<size_t> starts;
    for (size_t i = 0; i + 2 < bytes.size(); ++i)
        if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1) {
            starts.push_back(i + 3);
            i += 2;
        }
    std::vector<uint32_t> units;
    for (size_t n = 0; n < starts.size(); ++n) {
        size_t end = n + 1 < starts.size() ? starts[n + 1] - 3 : bytes.size();
        while (end > starts[n] && bytes[end - 1] == 0)
            --end;
        units.push_back(Crc32(
            Bytes(bytes.begin() + static_cast<long>(starts[n]), bytes.begin() + static_cast<long>(end))));
    }
    return units;
}

AllSamples ReadAll(CContainerReader* reader) {
    AllSamples all;
    const int audioCount = reader->GetAudioMediaCount();
    all.audio.resize(static_cast<size_t>(audioCount));
    std::vector<bool> ended(static_cast<size_t>(audioCount) + 1, false);
    ended[0] = reader->GetVideoMediaCount() == 0;
    for (;;) {
        bool took = false;
        if (!ended[0] && reader->IsVideoReady(0)) {
            CVideoSample* sample = nullptr;
            EXPECT_EQ(RESULT_OK, reader->ReadVideoSample(0, sample));
            if (sample == nullptr)
                ended[0] = true;
            else
                all.video.emplace_back(sample);
            took = true;
        }
        for (int i = 0; i < audioCount; ++i) {
            if (ended[static_cast<size_t>(i) + 1] || !reader->IsAudioReady(i)) continue;
            CAudioSample* sample = nullptr;
            EXPECT_EQ(RESULT_OK, reader->ReadAudioSample(i, sample));
            if (sample == nullptr)
                ended[static_cast<size_t>(i) + 1] = true;
            else
                all.audio[static_cast<size_t>(i)].emplace_back(sample);
            took = true;
        }
        if (std::all_of(ended.begin(), ended.end(), [](bool e) { return e; })) break;
        if (!took) reader->WaitForMedia(100);
    }
    return all;
}

} // namespace Mpeg2TsProbe
