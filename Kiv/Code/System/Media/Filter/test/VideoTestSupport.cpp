#include "VideoTestSupport.h"

#include <cstdio>
#include <cstring>
#include <fstream>

namespace videotest {

std::vector<Packet> ReadPackets(const audiotest::TempDir& dir, const std::string& file,
                                const std::string& stream) {
    audiotest::Run("ffprobe -v error -select_streams " + stream +
                   " -show_entries packet=pts,dts,duration,size,pos -of csv=p=0 " + file + " -o " +
                   dir / "packets.txt");
    const std::vector<uint8_t> all = audiotest::ReadFile(file);
    std::ifstream list(dir / "packets.txt");
    std::vector<Packet> packets;
    std::string line;
    while (std::getline(list, line)) {
        long long pts, dts, duration, size, pos;
        if (std::sscanf(line.c_str(), "%lld,%lld,%lld,%lld,%lld", &pts, &dts, &duration, &size, &pos) != 5)
            continue;
        if (pos < 0 || size <= 0 || size_t(pos + size) > all.size()) return {};
        packets.push_back(
            {pts, dts, duration, std::vector<uint8_t>(all.begin() + pos, all.begin() + pos + size)});
    }
    return packets;
}

std::vector<uint8_t> BoxPayload(const std::string& file, const char* type) {
    const std::vector<uint8_t> all = audiotest::ReadFile(file);
    for (size_t i = 4; i + 4 <= all.size(); ++i)
        if (std::memcmp(&all[i], type, 4) == 0) {
            const size_t size =
                size_t(all[i - 4]) << 24 | size_t(all[i - 3]) << 16 | size_t(all[i - 2]) << 8 | all[i - 1];
            if (size >= 8 && i - 4 + size <= all.size())
                return std::vector<uint8_t>(all.begin() + long(i) + 4, all.begin() + long(i - 4 + size));
        }
    return {};
}

std::vector<uint8_t> ToAnnexB(const std::vector<uint8_t>& lengthPrefixed) {
    std::vector<uint8_t> out{0, 0, 0, 1, 0x09, 0xF0};
    size_t at = 0;
    while (at + 4 <= lengthPrefixed.size()) {
        const size_t n = size_t(lengthPrefixed[at]) << 24 | size_t(lengthPrefixed[at + 1]) << 16 |
                         size_t(lengthPrefixed[at + 2]) << 8 | lengthPrefixed[at + 3];
        at += 4;
        if (n > lengthPrefixed.size() - at) break;
        out.insert(out.end(), {0, 0, 0, 1});
        out.insert(out.end(), lengthPrefixed.begin() + long(at), lengthPrefixed.begin() + long(at + n));
        at += n;
    }
    return out;
}

} // namespace videotest
