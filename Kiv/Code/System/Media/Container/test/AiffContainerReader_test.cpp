#include "Media/Container/CAiffContainerReader.h"

#include "CMemoryStream.h"
#include "ComponentCatalogue.h"
#include "CString.h"
#include "CValueList.h"
#include "MediaTestFiles.h"
#include "Media/Asset/CAssetReader2.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CContainerDataReference.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMemoryDataReference.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Indexer/CIndexer.h"
#include "Media/Indexer/CMediaIndexer.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace aiff_test {

using Bytes = std::vector<unsigned char>;

void Be16(Bytes& out, uint32_t v) {
    out.push_back(static_cast<unsigned char>(v >> 8));
    out.push_back(static_cast<unsigned char>(v));
}

void Be32(Bytes& out, uint32_t v) {
    Be16(out, v >> 16);
    Be16(out, v);
}

void Text(Bytes& out, const char* text) {
    out.insert(out.end(), text, text + strlen(text));
}

// An integral rate as an 80-bit extended value, worked out apart from the reader.
Bytes Extended(uint32_t rate) {
    Bytes out;
    if (rate == 0) return Bytes(10, 0);
    int e = 31;
    while ((rate >> e) == 0)
        e--;
    Be16(out, 16383 + e);
    const uint64_t mantissa = static_cast<uint64_t>(rate) << (63 - e);
    Be32(out, static_cast<uint32_t>(mantissa >> 32));
    Be32(out, static_cast<uint32_t>(mantissa));
    return out;
}

Bytes Chunk(const char* id, const Bytes& data, uint32_t size) {
    Bytes out;
    Text(out, id);
    Be32(out, size);
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() & 1) out.push_back(0);
    return out;
}

Bytes Chunk(const char* id, const Bytes& data) {
    return Chunk(id, data, static_cast<uint32_t>(data.size()));
}

struct Layout {
    uint32_t channels = 2;
    uint32_t frames = 100;
    uint32_t sampleSize = 16;
    uint32_t rate = 44100;
    uint32_t offset = 0;
    // Bytes of sound data; frames × frame size when negative.
    long dataBytes = -1;
    const char* formType = "AIFF";
    Bytes beforeCommon, afterCommon, commonExtra;
    bool soundFirst = false;
};

// The file, and where the first sample frame and the SSND chunk begin in it.
struct Built {
    Bytes bytes;
    long dataPosition = 0;
    long soundChunk = 0;
};

Built Build(const Layout& layout) {
    Bytes common;
    Be16(common, layout.channels);
    Be32(common, layout.frames);
    Be16(common, layout.sampleSize);
    const Bytes rate = Extended(layout.rate);
    common.insert(common.end(), rate.begin(), rate.end());
    common.insert(common.end(), layout.commonExtra.begin(), layout.commonExtra.end());

    const long frameBytes = static_cast<long>(layout.channels * layout.sampleSize / 8);
    const long dataBytes = layout.dataBytes >= 0 ? layout.dataBytes : frameBytes * layout.frames;
    Bytes sound;
    Be32(sound, layout.offset);
    Be32(sound, 0);
    sound.insert(sound.end(), layout.offset, 0xEE);
    for (long i = 0; i < dataBytes; i++)
        sound.push_back(static_cast<unsigned char>(i * 7 + 1));

    Bytes body;
    Text(body, layout.formType);
    body.insert(body.end(), layout.beforeCommon.begin(), layout.beforeCommon.end());
    const Bytes commonChunk = Chunk("COMM", common);
    const Bytes soundChunk = Chunk("SSND", sound);
    Built built;
    if (layout.soundFirst) {
        built.soundChunk = 12 + static_cast<long>(layout.beforeCommon.size());
        body.insert(body.end(), soundChunk.begin(), soundChunk.end());
        body.insert(body.end(), commonChunk.begin(), commonChunk.end());
    } else {
        body.insert(body.end(), commonChunk.begin(), commonChunk.end());
        body.insert(body.end(), layout.afterCommon.begin(), layout.afterCommon.end());
        built.soundChunk = 8 + static_cast<long>(body.size());
        body.insert(body.end(), soundChunk.begin(), soundChunk.end());
    }
    Text(built.bytes, "FORM");
    Be32(built.bytes, static_cast<uint32_t>(body.size()));
    built.bytes.insert(built.bytes.end(), body.begin(), body.end());
    built.dataPosition = built.soundChunk + 16 + layout.offset;
    return built;
}

CAiffContainerReader* Open(const std::string& path) {
    auto* reader = new CAiffContainerReader();
    RObject<CString> name(new CString(path.c_str()));
    RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(name));
    EXPECT_EQ(reader->SetContext(context), 0);
    return reader;
}

int Probe(const Bytes& bytes) {
    RObject<CMemoryStream> stream(new CMemoryStream());
    stream->Write(bytes.data(), static_cast<int>(bytes.size()));
    stream->Seek(0, CStream::Begin);
    CAiffContainerReader reader;
    return reader.Validate(stream);
}

struct Cut {
    int frames;
    int64_t position;
    int length;
};

// Every sample until the null one (at most limit).
std::vector<Cut> Samples(CAiffContainerReader* reader, int limit = 1000) {
    std::vector<Cut> cuts;
    for (int i = 0; i < limit; i++) {
        CAudioSample* sample = nullptr;
        EXPECT_EQ(reader->ReadAudioSample(0, sample), 0);
        if (sample == nullptr) break;
        RObject<CAudioSample> held(sample);
        RObject<CMediaSampleDataReference> reference(held->GetDataReference());
        auto* where = static_cast<CContainerDataReference*>(reference.ObjectPointer());
        EXPECT_TRUE(where != nullptr && where->IsType(FourCharCode("cdr ")));
        if (where == nullptr) break;
        cuts.push_back({held->GetDuration(), where->GetPosition(), where->GetLength()});
    }
    return cuts;
}

// The bytes of every sample, read back through the reader.
Bytes ReadAll(CAiffContainerReader* reader) {
    Bytes all;
    for (;;) {
        CAudioSample* sample = nullptr;
        EXPECT_EQ(reader->ReadAudioSample(0, sample), 0);
        if (sample == nullptr) break;
        RObject<CAudioSample> held(sample);
        EXPECT_EQ(reader->ReadAudioData(0, held.ObjectPointer()), 0);
        RObject<CLockedDataReference> data(held->GetLockedDataReference());
        if (data->GetData() == nullptr) {
            ADD_FAILURE() << "no bytes";
            break;
        }
        all.insert(all.end(), data->GetData(), data->GetData() + data->GetLength());
    }
    return all;
}

class AiffReaderTest : public ::testing::Test {
protected:
    // Writes the file and begins a reader on it.
    int Begin(const Built& built) {
        path = folder.Path("sound.aiff");
        MediaTest::WriteFile(path, built.bytes);
        reader = Open(path);
        return reader->BeginIndex();
    }
    RObject<CAudioProperties> Properties() {
        return RObject<CAudioProperties>(reader->GetAudioProperties(0));
    }

    MediaTest::TempFolder folder{"aiff"};
    std::string path;
    RObject<CAiffContainerReader> reader;
};

} // namespace aiff_test

using namespace aiff_test;

TEST(AiffContainerReaderProbe, ScoresFormAiffOnly) {
    struct Case {
        const char* name;
        Bytes bytes;
        int score;
    } cases[] = {
        {"AIFF", {'F', 'O', 'R', 'M', 1, 2, 3, 4, 'A', 'I', 'F', 'F'}, 128},
        {"AIFC", {'F', 'O', 'R', 'M', 1, 2, 3, 4, 'A', 'I', 'F', 'C'}, 0},
        {"RIFF", {'R', 'I', 'F', 'F', 1, 2, 3, 4, 'A', 'I', 'F', 'F'}, 0},
        {"8 bytes", {'F', 'O', 'R', 'M', 1, 2, 3, 4}, RESULT_END_OF_STREAM},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Probe(c.bytes), c.score) << c.name;
}

TEST(AiffContainerReaderProbe, FormatsAndMediaCounts) {
    CAiffContainerReader reader;
    RObject<CValueList<uint32_t>> formats(reader.GetAudioFormats());
    ASSERT_NE(formats, nullptr);
    const uint32_t expected[] = {FourCharCode("raw "), FourCharCode("twos"), FourCharCode("in24"),
                                 FourCharCode("in32")};
    ASSERT_EQ(formats->GetCount(), 4);
    for (int i = 0; i < 4; i++) {
        uint32_t value = 0;
        EXPECT_EQ(formats->GetValue(i, value), 0);
        EXPECT_EQ(value, expected[i]);
    }
    EXPECT_EQ(reader.GetAudioMediaCount(), 1);
    EXPECT_EQ(reader.GetVideoMediaCount(), 0);
    EXPECT_EQ(reader.GetAudioProperties(0), nullptr);
    EXPECT_STREQ(reader.GetFormatName(), "Audio Interchange File Format");
    CAudioSample* sample = nullptr;
    EXPECT_EQ(reader.ReadAudioSample(1, sample), RESULT_INDEX_OUT_OF_RANGE);
}

TEST(AiffContainerReaderProbe, SampleRateFromExtended) {
    for (uint32_t rate : {8000u, 11025u, 22050u, 44100u, 48000u, 88200u, 96000u, 192000u, 1u, 7u}) {
        const Bytes bytes = Extended(rate);
        const uint16_t exponent = static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
        const uint32_t top =
            static_cast<uint32_t>(bytes[2]) << 24 | bytes[3] << 16 | bytes[4] << 8 | bytes[5];
        EXPECT_EQ(CAiffContainerReader::SampleRateFromExtended(exponent, top), rate) << rate;
    }
    // 44100 as stored: 40 0E AC 44 ...
    EXPECT_EQ(CAiffContainerReader::SampleRateFromExtended(0x400E, 0xAC440000u), 44100u);
    // 44100.5 rounds up on the last bit shifted out; 44100.25 does not.
    EXPECT_EQ(CAiffContainerReader::SampleRateFromExtended(0x400E, 0xAC448000u), 44101u);
    EXPECT_EQ(CAiffContainerReader::SampleRateFromExtended(0x400E, 0xAC444000u), 44100u);
    // Exponent 30 takes the bits as they are; a higher one shifts them all out.
    EXPECT_EQ(CAiffContainerReader::SampleRateFromExtended(0x401E, 0x12345678u), 0x12345678u);
    EXPECT_EQ(CAiffContainerReader::SampleRateFromExtended(0x401F, 0xFFFFFFFFu), 0u);
}

TEST_F(AiffReaderTest, CutsOneSecondSamplesFromTheSoundData) {
    Layout layout;
    layout.frames = 100000;
    const Built built = Build(layout);
    ASSERT_EQ(Begin(built), 0);
    RObject<CAudioProperties> properties = Properties();
    ASSERT_NE(properties, nullptr);
    EXPECT_EQ(properties->GetFormat(), FourCharCode("twos"));
    EXPECT_EQ(properties->GetSampleRate(), 44100);
    EXPECT_EQ(properties->GetChannels(), 2);
    EXPECT_EQ(properties->GetBitsPerSample(), 16);
    EXPECT_EQ(properties->GetBytesPerFrame(), 4);
    EXPECT_EQ(properties->GetBytesPerPacket(), 4);
    EXPECT_EQ(properties->GetFramesPerPacket(), 1);
    EXPECT_EQ(properties->GetDuration(), 100000);
    EXPECT_EQ(properties->GetBitRate(), 44100 * 2 * 16);
    EXPECT_TRUE(reader->IsAudioReady(0));
    EXPECT_FALSE(reader->IsAudioReady(1));
    EXPECT_TRUE(reader->WaitForMedia(0));

    const std::vector<Cut> cuts = Samples(reader);
    ASSERT_EQ(cuts.size(), 3u);
    const int frames[] = {44100, 44100, 11800};
    int64_t position = built.dataPosition;
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(cuts[i].frames, frames[i]);
        EXPECT_EQ(cuts[i].position, position);
        EXPECT_EQ(cuts[i].length, frames[i] * 4);
        position += frames[i] * 4;
    }
    EXPECT_EQ(cuts[1].position - built.dataPosition, 176400);
    // The medium stays ended.
    CAudioSample* sample = nullptr;
    EXPECT_EQ(reader->ReadAudioSample(0, sample), 0);
    EXPECT_EQ(sample, nullptr);
}

TEST_F(AiffReaderTest, DataPositionFollowsTheSoundOffsetAndSkipsOddChunks) {
    Bytes name;
    Text(name, "hello");
    for (uint32_t offset : {0u, 4u, 7u}) {
        Layout layout;
        layout.offset = offset;
        layout.frames = 10;
        layout.beforeCommon = Chunk("NAME", name);
        layout.afterCommon = Chunk("ANNO", name);
        const Built built = Build(layout);
        ASSERT_EQ(Begin(built), 0) << offset;
        EXPECT_EQ(built.dataPosition, built.soundChunk + 16 + offset);
        const Bytes data = ReadAll(reader);
        const Bytes expected(built.bytes.begin() + built.dataPosition,
                             built.bytes.begin() + built.dataPosition + 40);
        EXPECT_EQ(data, expected) << offset;
        EXPECT_EQ(reader->EndIndex(), 0);
    }
}

TEST_F(AiffReaderTest, SampleSizesAndChannelLabels) {
    struct Case {
        uint32_t sampleSize;
        uint32_t format;
        int result;
    } sizes[] = {{8, FourCharCode("raw "), 0},  {16, FourCharCode("twos"), 0}, {24, FourCharCode("in24"), 0},
                 {32, FourCharCode("in32"), 0}, {12, 0, RESULT_ERROR},         {20, 0, RESULT_ERROR}};
    for (const Case& c : sizes) {
        Layout layout;
        layout.sampleSize = c.sampleSize;
        ASSERT_EQ(Begin(Build(layout)), c.result) << c.sampleSize;
        if (c.result < 0) continue;
        RObject<CAudioProperties> properties = Properties();
        EXPECT_EQ(properties->GetFormat(), c.format);
        EXPECT_EQ(properties->GetBytesPerPacket(), static_cast<int>(2 * c.sampleSize / 8));
    }

    const std::vector<std::vector<int>> labels = {
        {}, {3}, {1, 2}, {1, 2, 3}, {1, 2, 5, 6}, {0, 0, 0, 0, 0}, {1, 7, 3, 2, 8, 4}, {0, 0, 0, 0, 0, 0, 0}};
    for (uint32_t channels = 0; channels < labels.size(); channels++) {
        Layout layout;
        layout.channels = channels;
        ASSERT_EQ(Begin(Build(layout)), 0) << channels;
        RObject<CAudioProperties> properties = Properties();
        EXPECT_EQ(properties->GetChannels(), static_cast<int>(channels));
        for (uint32_t i = 0; i < channels; i++) {
            int label = -1;
            properties->GetChannelLabel(static_cast<int>(i), label);
            EXPECT_EQ(label, labels[channels][i]) << channels << " channels, channel " << i;
        }
    }
}

TEST_F(AiffReaderTest, RefusedAndShortFiles) {
    struct Case {
        const char* name;
        Layout layout;
        size_t cut;
        int result;
    };
    std::vector<Case> cases;
    auto add = [&](const char* name, auto change, size_t cut, int result) {
        Layout layout;
        change(layout);
        cases.push_back({name, layout, cut, result});
    };
    add(
        "AIFC form type", [](Layout& l) { l.formType = "AIFC"; }, 0, RESULT_ERROR);
    add(
        "33 channels", [](Layout& l) { l.channels = 33; }, 0, RESULT_ARGUMENT_OUT_OF_RANGE);
    add(
        "SSND before COMM", [](Layout& l) { l.soundFirst = true; }, 0, RESULT_END_OF_STREAM);
    add(
        "ends before COMM", [](Layout&) {}, 16, RESULT_END_OF_STREAM);
    add(
        "ends inside COMM", [](Layout&) {}, 30, RESULT_END_OF_STREAM);
    add(
        "ends before SSND", [](Layout&) {}, 38, RESULT_END_OF_STREAM);
    for (const Case& c : cases) {
        Built built = Build(c.layout);
        if (c.cut > 0) built.bytes.resize(c.cut);
        EXPECT_EQ(Begin(built), c.result) << c.name;
    }

    Built riff = Build(Layout());
    memcpy(riff.bytes.data(), "RIFF", 4);
    EXPECT_EQ(Begin(riff), RESULT_ERROR);
    EXPECT_EQ(reader->GetAudioProperties(0), nullptr);
}

TEST_F(AiffReaderTest, NoFramesEndsAtOnce) {
    Layout layout;
    layout.frames = 0;
    ASSERT_EQ(Begin(Build(layout)), 0);
    EXPECT_TRUE(Samples(reader).empty());
}

// A COMM chunk longer than its fields is passed over as a whole; a shorter one is refused
// instead of being read on into the next chunk.
TEST_F(AiffReaderTest, CommonChunkOfAnotherSize) {
    Layout longer;
    longer.commonExtra = {1, 2, 3, 4, 5};
    longer.frames = 10;
    const Built built = Build(longer);
    ASSERT_EQ(Begin(built), 0);
    const std::vector<Cut> cuts = Samples(reader);
    ASSERT_EQ(cuts.size(), 1u);
    EXPECT_EQ(cuts[0].position, built.dataPosition);

    Bytes shortCommon;
    Be16(shortCommon, 2);
    Be32(shortCommon, 10);
    Be16(shortCommon, 16);
    Bytes body;
    Text(body, "AIFF");
    const Bytes chunk = Chunk("COMM", shortCommon);
    body.insert(body.end(), chunk.begin(), chunk.end());
    Bytes sound(8 + 40, 0);
    const Bytes soundChunk = Chunk("SSND", sound);
    body.insert(body.end(), soundChunk.begin(), soundChunk.end());
    Built truncated;
    Text(truncated.bytes, "FORM");
    Be32(truncated.bytes, static_cast<uint32_t>(body.size()));
    truncated.bytes.insert(truncated.bytes.end(), body.begin(), body.end());
    EXPECT_EQ(Begin(truncated), RESULT_FORMAT_ERROR);
}

// A file cut short of the frames its header counts: samples end with the last
// whole frame in it; bytes cut off after that read as silence.
TEST_F(AiffReaderTest, FileCutShortOfItsFrames) {
    Layout layout;
    layout.frames = 10;
    layout.dataBytes = 26;
    const Built built = Build(layout);
    ASSERT_EQ(Begin(built), 0);
    const std::vector<Cut> cuts = Samples(reader);
    ASSERT_EQ(cuts.size(), 1u);
    EXPECT_EQ(cuts[0].frames, 6);
    EXPECT_EQ(cuts[0].length, 24);

    Bytes shorter = built.bytes;
    shorter.resize(static_cast<size_t>(built.dataPosition + 10));
    MediaTest::WriteFile(path, shorter);
    RObject<CAudioSample> sample(new CAudioSample(6, 1));
    RObject<CContainerDataReference> where(new CContainerDataReference(cuts[0].position, cuts[0].length));
    ASSERT_EQ(sample->SetDataReference(where), 0);
    reader = Open(path);
    ASSERT_EQ(reader->BeginIndex(), 0);
    ASSERT_EQ(reader->ReadAudioData(0, sample.ObjectPointer()), 0);
    RObject<CLockedDataReference> data(sample->GetLockedDataReference());
    ASSERT_EQ(data->GetLength(), 24);
    const Bytes bytes(data->GetData(), data->GetData() + 24);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 10, built.bytes.begin() + built.dataPosition));
    EXPECT_EQ(Bytes(bytes.begin() + 10, bytes.end()), Bytes(14, 0));
}

// A rate no file plays: samples still hold only what the file holds.
TEST_F(AiffReaderTest, HugeRateKeepsSampleLengthsInRange) {
    Layout layout;
    layout.rate = 0x7FFFFFFF;
    layout.channels = 32;
    layout.sampleSize = 32;
    layout.frames = 0xFFFFFFFF;
    layout.dataBytes = 16;
    ASSERT_EQ(Begin(Build(layout)), 0);
    const std::vector<Cut> cuts = Samples(reader, 3);
    ASSERT_EQ(cuts.size(), 0u);
    layout.dataBytes = 1 << 20;
    ASSERT_EQ(Begin(Build(layout)), 0);
    const std::vector<Cut> more = Samples(reader, 3);
    ASSERT_EQ(more.size(), 1u);
    EXPECT_EQ(more[0].frames, 8192);
    EXPECT_EQ(more[0].length, 1 << 20);
}

// A header that counts far more frames than the file holds, or frames without
// channels, gives no samples past the end of the file.
TEST_F(AiffReaderTest, NoSamplesPastTheEndOfTheFile) {
    Layout layout;
    layout.rate = 1;
    layout.channels = 1;
    layout.frames = 0xFFFFFFFF;
    layout.dataBytes = 20;
    ASSERT_EQ(Begin(Build(layout)), 0);
    const std::vector<Cut> cuts = Samples(reader, 100);
    ASSERT_EQ(cuts.size(), 10u);
    EXPECT_EQ(cuts[9].position, Build(layout).dataPosition + 18);

    layout.channels = 0;
    layout.rate = 44100;
    ASSERT_EQ(Begin(Build(layout)), 0);
    EXPECT_TRUE(Samples(reader, 100).empty());
}

// Damaged files: every one is refused or read to an end, none crashes or runs on.
TEST_F(AiffReaderTest, DamagedFilesEndCleanly) {
    Layout layout;
    layout.frames = 3000;
    layout.rate = 1000;
    layout.beforeCommon = Chunk("NAME", Bytes{'x', 'y', 'z'});
    const Bytes original = Build(layout).bytes;
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    int indexed = 0;
    for (int round = 0; round < 300; round++) {
        Built damaged;
        damaged.bytes = original;
        const int flips = 1 + static_cast<int>(next() % 4);
        for (int i = 0; i < flips; i++)
            damaged.bytes[next() % 80] = static_cast<unsigned char>(next());
        if (next() % 3 == 0) damaged.bytes.resize(next() % damaged.bytes.size());
        const int result = Begin(damaged);
        if (result < 0) continue;
        indexed++;
        const std::vector<Cut> cuts = Samples(reader, 100000);
        EXPECT_LT(cuts.size(), 100000u) << "round " << round;
        for (const Cut& cut : cuts)
            EXPECT_GE(cut.length, 0) << "round " << round;
        ReadAll(reader);
    }
    // The damage leaves many files readable, so reading is exercised too.
    EXPECT_GT(indexed, 50) << indexed;
}

TEST_F(AiffReaderTest, ReadsWhatTheEncoderWrote) {
    struct Case {
        const char* codec;
        const char* raw;
        int channels;
        int bits;
        uint32_t format;
    } cases[] = {
        {"pcm_s16be", "s16be", 1, 16, FourCharCode("twos")},
        {"pcm_s16be", "s16be", 2, 16, FourCharCode("twos")},
        {"pcm_s24be", "s24be", 2, 24, FourCharCode("in24")},
        {"pcm_s32be", "s32be", 2, 32, FourCharCode("in32")},
        {"pcm_s8", "s8", 1, 8, FourCharCode("raw ")},
    };
    // One run of the encoder writes every file and, beside each, the same samples raw.
    std::string command =
        "ffmpeg -nostdin -v error -y -f lavfi -i \"sine=frequency=440:sample_rate=48000:duration=2.5\"";
    for (size_t i = 0; i < std::size(cases); i++) {
        const Case& c = cases[i];
        const std::string options = " -ac " + std::to_string(c.channels) + " -c:a " + c.codec;
        command += options + " -f aiff " + folder.Path("peer" + std::to_string(i) + ".aiff");
        command += options + " -f " + c.raw + " " + folder.Path("peer" + std::to_string(i) + ".raw");
    }
    MediaTest::RunCommand(command);
    for (size_t i = 0; i < std::size(cases); i++) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.codec + std::string(" ") + std::to_string(c.channels));
        const std::string file = folder.Path("peer" + std::to_string(i) + ".aiff");
        reader = Open(file);
        ASSERT_EQ(reader->BeginIndex(), 0);
        RObject<CAudioProperties> properties = Properties();
        EXPECT_EQ(properties->GetFormat(), c.format);
        EXPECT_EQ(properties->GetSampleRate(), 48000);
        EXPECT_EQ(properties->GetChannels(), c.channels);
        EXPECT_EQ(properties->GetDuration(), 120000);
        const std::vector<Cut> cuts = Samples(reader);
        EXPECT_EQ(cuts.size(), 3u);
        reader = Open(file);
        ASSERT_EQ(reader->BeginIndex(), 0);
        const Bytes raw = MediaTest::ReadFile(folder.Path("peer" + std::to_string(i) + ".raw"));
        EXPECT_EQ(raw.size(), static_cast<size_t>(120000 * c.channels * c.bits / 8));
        EXPECT_EQ(ReadAll(reader), raw);
    }
}

TEST_F(AiffReaderTest, RefusesTheCompressedForm) {
    const std::string file = folder.Path("sowt.aiff");
    MediaTest::RunCommand(
        "ffmpeg -nostdin -v error -y -f lavfi -i \"sine=duration=0.5\" -c:a pcm_s16le -f aiff " + file);
    const Bytes bytes = MediaTest::ReadFile(file);
    ASSERT_GE(bytes.size(), 12u);
    EXPECT_EQ(Bytes(bytes.begin() + 8, bytes.begin() + 12), (Bytes{'A', 'I', 'F', 'C'}));
    EXPECT_EQ(Probe(bytes), 0);
    reader = Open(file);
    EXPECT_EQ(reader->BeginIndex(), RESULT_ERROR);
}

// The indexer takes the samples one after another and ends the medium on the null one.
TEST_F(AiffReaderTest, IndexesThroughTheIndexer) {
    const std::string file = folder.Path("indexed.aiff");
    MediaTest::RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i \"sine=sample_rate=44100:duration=3.2\" "
                          "-c:a pcm_s16be -f aiff " +
                          file);
    RObject<CAiffContainerReader> opened(Open(file));
    RObject<CIndexer> indexer(CIndexer::Create(opened));
    ASSERT_NE(indexer, nullptr);
    ASSERT_EQ(indexer->Begin(true), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (indexer->GetState() != CIndexer::StateDone && indexer->GetState() != CIndexer::StateFail &&
           std::chrono::steady_clock::now() < deadline)
        indexer->WaitForIndex(100);
    EXPECT_EQ(indexer->GetState(), CIndexer::StateDone);
    EXPECT_EQ(indexer->GetAudioMediaCount(), 1);
    RObject<CAudioIndexer> audio(indexer->GetAudioIndexer(0));
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->GetSampleCount(), 4);
    EXPECT_EQ(audio->GetDuration(), 141120);
    CAudioSample* last = nullptr;
    ASSERT_EQ(audio->GetSample(3, last), 0);
    RObject<CAudioSample> held(last);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->GetTime(), 3 * 44100);
    EXPECT_EQ(held->GetDuration(), 141120 - 3 * 44100);
    indexer->End();
}

// Registered as the programs' lists register it, the reader wins the probe for
// an AIFF file, and a media file opened as a source is indexed through it.
TEST_F(AiffReaderTest, ChosenByTheProbeAndOpenedAsAnAsset) {
    ASSERT_TRUE(ComponentCatalogue::Register(ComponentKind::ContainerReader, FourCharCode("aiff"),
                                             "Aiff Container Reader"));
    ASSERT_TRUE(ComponentCatalogue::Register(ComponentKind::ContainerReader, FourCharCode("y4m "),
                                             "Y4m Container Reader"));
    Layout layout;
    layout.frames = 48000;
    layout.rate = 48000;
    path = folder.Path("probed.aif");
    MediaTest::WriteFile(path, Build(layout).bytes);
    RObject<CString> name(new CString(path.c_str()));
    RObject<CContainerReader> chosen(CContainerReader::Create(name));
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->GetType(), FourCharCode("aiff"));

    RObject<CAssetReader2> asset(MediaTest::OpenIndexed(path));
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->GetAudioMediaCount(), 1);
    EXPECT_EQ(asset->GetVideoMediaCount(), 0);
    RObject<CAudioIndexer> audio(asset->GetAudioIndexer(0));
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->GetDuration(), 48000);
}
