// Raw AAC and MP3 files, as the main application meets them: the reader is
// chosen by probing among the catalogued readers, the file is indexed, and
// its sound decodes through the system decoder to what ffmpeg decodes.
#include "AssetTestFiles.h"
#include "CString.h"
#include "ComponentCatalogue.h"
#include "Media/Asset/CAssetAudioReader.h"
#include "Media/Audio/CAacContainerReader.h"
#include "Media/Audio/CMpegAudioContainerReader.h"
#include "Media/CAudioProperties.h"
#include "Media/Container/CContainer.h"
#include "Media/Indexer/CIndexer.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Orvelle::Kiv;
using namespace AssetTest;

TEST(RawAudioFilePlayback, ProbedIndexedAndDecodedAsFfmpegDecodes) {
    // The main list's file readers and decoder for these files, from the catalogue.
    struct Entry {
        uint32_t id;
        const char* name;
    };
    for (const Entry& entry : {Entry{CAacContainerReader::ComponentID, "Aac Container Reader"},
                               Entry{CMpegAudioContainerReader::ComponentID, "Mpeg Audio Container Reader"}})
        ASSERT_TRUE(ComponentCatalogue::Register(ComponentKind::ContainerReader, entry.id, entry.name))
            << entry.name;
    ASSERT_TRUE(
        ComponentCatalogue::Register(ComponentKind::AudioDecompressor, FourCharCode("CORA"), "CoreAudio"));

    TempFolder folder;
    struct Case {
        const char* file;
        const char* encode;
        uint32_t reader;
        // Frames of ffmpeg's decoding before ours starts: AAC's priming is left out, as for MP4 files.
        size_t priming;
    } cases[] = {
        {"tone.aac", "-c:a aac -b:a 128k -f adts", CAacContainerReader::ComponentID, 2112},
        {"tone.mp3", "-c:a libmp3lame -b:a 128k -write_xing 0", CMpegAudioContainerReader::ComponentID, 0},
        // An Info frame with the encoder's delay and padding: both are trimmed, as ffmpeg trims them.
        {"gapless.mp3", "-c:a libmp3lame -b:a 128k", CMpegAudioContainerReader::ComponentID, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = folder.Path(c.file);
        MediaTest::RunCommand("ffmpeg -hide_banner -loglevel error -y -f lavfi -i "
                              "'sine=frequency=330:duration=1:sample_rate=44100' -ac 2 " +
                              std::string(c.encode) + " '" + path + "'");
        MediaTest::RunCommand("ffmpeg -hide_banner -loglevel error -y -i '" + path +
                              "' -f s16le -ac 2 -ar 44100 '" + path + ".raw'");
        std::vector<int16_t> reference = ReadPcm16(path + ".raw");
        ASSERT_GT(reference.size(), 2 * c.priming);
        reference.erase(reference.begin(), reference.begin() + static_cast<std::ptrdiff_t>(2 * c.priming));

        RObject<CString> name(new CString(path.c_str()));
        RObject<CContainerReader> reader(CContainerReader::Create(name));
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->GetType(), c.reader);
        RObject<CIndexer> indexer(MediaTest::IndexReader(reader));
        ASSERT_EQ(indexer->GetState(), CIndexer::StateDone);

        RObject<CAssetAudioDecompressor> sound(new CAssetAudioDecompressor(indexer, 0));
        ASSERT_EQ(sound->SetFormat(FourCharCode("sowt")), 0);
        ASSERT_EQ(sound->SetSampleRate(44100), 0);
        ASSERT_EQ(sound->Begin(), 0);
        ASSERT_EQ(sound->Seek(0, 0), 0);
        std::vector<int16_t> decoded;
        std::vector<int16_t> chunk(2 * 1000);
        for (;;) {
            int got = -1;
            const int result = sound->ReadSamples(reinterpret_cast<unsigned char*>(chunk.data()),
                                                  static_cast<int>(chunk.size() * 2), 1000, &got);
            if (result == RESULT_BEYOND_END_OF_SAMPLES) break;
            ASSERT_EQ(result, 0);
            decoded.insert(decoded.end(), chunk.begin(), chunk.begin() + 2 * got);
        }
        // The tone is there, as ffmpeg decodes it.
        ASSERT_GT(decoded.size(), 2u * 40000);
        EXPECT_EQ(FirstDifference(decoded, reference), -1)
            << decoded.size() << " values decoded, ffmpeg " << reference.size();
        EXPECT_EQ(indexer->End(), 0);
    }
}
