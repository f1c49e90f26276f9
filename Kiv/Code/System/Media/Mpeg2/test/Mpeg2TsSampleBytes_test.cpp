// Every transport stream of the real samples read to its end and every
// sample's bytes loaded back: the counts, timing and bytes of each file are
// pinned by a hash of them, so that a faster way through the packets and
// PES packets cannot change what any sample holds.

#include "CString.h"
#include "Media/CAudioSample.h"
#include "Media/CMemoryDataReference.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Mpeg2/Mpeg2PacketizedDataReference.h"
#include "Media/Mpeg2/Mpeg2TransportContainerReader.h"
#include "MediaTestFiles.h"
#include "Mpeg2TsProbe.h"
#include "RObject.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

using namespace Orvelle::Kiv;

namespace mpeg2_ts_sample_bytes_test {

struct Hash {
    uint64_t value = 1469598103934665603ull;
    void Add(const unsigned char* bytes, size_t count) {
        for (size_t i = 0; i < count; ++i)
            value = (value ^ bytes[i]) * 1099511628211ull;
    }
    void Add(int64_t number) { Add(reinterpret_cast<const unsigned char*>(&number), sizeof(number)); }
};

// "v<count> a<count>... <hash>", or what refused the file.
std::string Pin(const std::string& path) {
    RObject<CString> name(new CString(path.c_str()));
    RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(name));
    RObject<CMpeg2TransportContainerReader> reader(new CMpeg2TransportContainerReader());
    reader->SetContext(context);
    const int begun = reader->BeginIndex();
    if (begun < 0) return "refused " + std::to_string(begun);
    Mpeg2TsProbe::AllSamples all = Mpeg2TsProbe::ReadAll(reader);
    Hash hash;
    std::string counts = "v" + std::to_string(all.video.size());
    for (const auto& video : all.video) {
        hash.Add(video->GetDuration());
        hash.Add(video->GetCompositionOffset());
        if (!video->HasDataReference()) continue;
        CMemoryDataReference* data = nullptr;
        const int read = reader->ReadVideoData(0, Mpeg2TsProbe::ReferenceOf(video), data);
        RObject<CMemoryDataReference> held(data);
        hash.Add(read);
        if (data == nullptr) continue;
        const Mpeg2TsProbe::Bytes bytes = Mpeg2TsProbe::Loaded(data);
        hash.Add(static_cast<int64_t>(bytes.size()));
        hash.Add(bytes.data(), bytes.size());
    }
    for (size_t a = 0; a < all.audio.size(); ++a) {
        counts += " a" + std::to_string(all.audio[a].size());
        for (const auto& audio : all.audio[a]) {
            hash.Add(audio->GetDuration());
            hash.Add(audio->GetPackets());
            if (!audio->HasDataReference()) continue;
            CMemoryDataReference* data = nullptr;
            const int read =
                reader->ReadAudioData(static_cast<int>(a), Mpeg2TsProbe::ReferenceOf(audio), data);
            RObject<CMemoryDataReference> held(data);
            hash.Add(read);
            if (data == nullptr) continue;
            const Mpeg2TsProbe::Bytes bytes = Mpeg2TsProbe::Loaded(data);
            hash.Add(static_cast<int64_t>(bytes.size()));
            hash.Add(bytes.data(), bytes.size());
        }
    }
    reader->EndIndex();
    char text[24];
    snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(hash.value));
    return counts + " " + text;
}

TEST(Mpeg2TsSampleBytes, EverySampleOfTheRealFilesReadsAsBefore) {
    // Recorded from the reader as it stood before its PES packets kept their collected bytes.
    const std::map<std::string, std::string> pinned = {
        {"bbb_2500ms.ts", "v59 a94 cd0497d5653f2daf"},
        {"sample_ac3.ts", "v0 a8 dfa65e0650216bb5"},
        {"sample_ac4.ts", "v0 14650fb0739d0383"},
        {"sample_ait.ts", "v0 a18 02da88b8b8e1f146"},
        {"sample_dts.ts", "v0 14650fb0739d0383"},
        {"sample_dts_express.ts", "v0 14650fb0739d0383"},
        {"sample_dts_hd_across_pes.ts", "v0 14650fb0739d0383"},
        {"sample_dts_hd_ma.ts", "v0 14650fb0739d0383"},
        {"sample_dts_uhd.ts", "v0 14650fb0739d0383"},
        {"sample_eac3.ts", "v0 a54 d7dc264fe0beb41d"},
        {"sample_eac3joc.ts", "v0 a64 7f1d9566cded7adb"},
        {"sample_h262_mpeg_audio.ts", "v4 a4 12ec8c578e8dec4b"},
        {"sample_h263.ts", "v0 14650fb0739d0383"},
        {"sample_h264.ts", "v30 02469f0bcb65595f"},
        {"sample_h264_dts_audio.ts", "v3 a0213a4e2bf760c9"},
        {"sample_h264_iframes_only.ts", "v30 a5fb36f628479e46"},
        {"sample_h264_mpeg_audio.ts", "v3 a4 9deabc1bc1901e48"},
        {"sample_h264_no_access_unit_delimiters.ts", "v3 e5f80a0089608db5"},
        {"sample_h265.ts", "v30 6ea0699dc4913fad"},
        {"sample_h265_rps_pred.ts", "v16 4abc07b73df783d8"},
        {"sample_latm.ts", "v0 a5 5ac653f55a886069"},
        {"sample_mpeg_audio_with_audio_type.ts", "v0 a42 2f3eae3549199c1b"},
        {"sample_mpegh_bl_cicp1_cont.ts", "v0 14650fb0739d0383"},
        {"sample_mpegh_bl_cicp1_cont_setrai_unsetdai.ts", "v0 14650fb0739d0383"},
        {"sample_mpegh_bl_cicp1_cont_splitheader.ts", "v0 14650fb0739d0383"},
        {"sample_mpegh_bl_cicp1_multi.ts", "v0 14650fb0739d0383"},
        {"sample_mpegh_bl_cicp1_single.ts", "v0 14650fb0739d0383"},
        {"sample_mpegh_bl_configchange_cont.ts", "v0 14650fb0739d0383"},
        {"sample_mpegh_bl_configchange_multi.ts", "v0 14650fb0739d0383"},
        {"sample_mpegh_bl_configchange_single.ts", "v0 14650fb0739d0383"},
        {"sample_mpegh_lcbl_cicp1_cont.ts", "v0 14650fb0739d0383"},
        {"sample_mpegh_lcbl_cicp1_multi.ts", "v0 14650fb0739d0383"},
        {"sample_mpegh_lcbl_cicp1_single.ts", "v0 14650fb0739d0383"},
        {"sample_mpegh_lcbl_configchange_cont.ts", "v0 14650fb0739d0383"},
        {"sample_mpegh_lcbl_configchange_multi.ts", "v0 14650fb0739d0383"},
        {"sample_mpegh_lcbl_configchange_single.ts", "v0 14650fb0739d0383"},
        {"sample_scte35.ts", "v4 a4 12ec8c578e8dec4b"},
        {"sample_with_sdt.ts", "v0 a2 0efbc6a24a342b44"},
    };
    const std::string folder = MediaTest::SamplesFolder();
    ASSERT_FALSE(folder.empty()) << "no media samples";
    std::map<std::string, std::string> read;
    for (const auto& entry : std::filesystem::directory_iterator(folder + "/ts")) {
        const std::string extension = entry.path().extension().string();
        if (extension != ".ts" && extension != ".m2ts" && extension != ".mts") continue;
        read[entry.path().filename().string()] = Pin(entry.path().string());
    }
    std::string all;
    for (const auto& [file, pin] : read)
        all += "        {\"" + file + "\", \"" + pin + "\"},\n";
    EXPECT_EQ(read, pinned) << all;
}

} // namespace mpeg2_ts_sample_bytes_test
