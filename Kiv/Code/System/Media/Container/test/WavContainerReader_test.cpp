#include "Media/Container/CWav64ContainerReader.h"
#include "Media/Container/CWavContainerReader.h"

#include "CMemoryStream.h"
#include "CString.h"
#include "CValueList.h"
#include "ComponentCatalogue.h"
#include "MediaTestFiles.h"
#include "Media/Asset/CAssetReader2.h"
#include "Media/Audio/Acm/CAdpcmDecompressor.h"
#include "Media/Audio/Acm/CImaAdpcmDecompressor.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CContainerDataReference.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMemoryDataReference.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Indexer/CMediaIndexer.h"
#include "Media/PropertyKeys.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace wav_test {

using Bytes = std::vector<unsigned char>;

void Le16(Bytes& out, uint32_t v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}
void Le32(Bytes& out, uint32_t v) {
    Le16(out, v);
    Le16(out, v >> 16);
}
void Le64(Bytes& out, uint64_t v) {
    Le32(out, static_cast<uint32_t>(v));
    Le32(out, static_cast<uint32_t>(v >> 32));
}
void Text(Bytes& out, const char* text) {
    out.insert(out.end(), text, text + strlen(text));
}
void Append(Bytes& out, const Bytes& more) {
    out.insert(out.end(), more.begin(), more.end());
}

// A RIFF chunk with its pad byte.
Bytes Chunk(const char* id, const Bytes& contents, uint32_t size) {
    Bytes out;
    Text(out, id);
    Le32(out, size);
    Append(out, contents);
    if (contents.size() & 1) out.push_back(0);
    return out;
}
Bytes Chunk(const char* id, const Bytes& contents) {
    return Chunk(id, contents, static_cast<uint32_t>(contents.size()));
}

Bytes Format(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, uint16_t align,
             const Bytes& extension = {}) {
    Bytes out;
    Le16(out, tag);
    Le16(out, channels);
    Le32(out, rate);
    Le32(out, rate * align);
    Le16(out, align);
    Le16(out, bits);
    if (!extension.empty()) {
        Le16(out, static_cast<uint16_t>(extension.size()));
        Append(out, extension);
    }
    return out;
}

Bytes Pattern(size_t count) {
    Bytes out(count);
    for (size_t i = 0; i < count; i++)
        out[i] = static_cast<unsigned char>(i * 13 + 5);
    return out;
}

// A broadcast extension with every field filled and the given coding history.
Bytes Bext(const char* history) {
    Bytes out(602, 0);
    const char* description = "A take of the brass section";
    memcpy(out.data(), description, strlen(description));
    memset(out.data() + 256, 'O', 32); // no terminating zero: all 32 bytes count
    memcpy(out.data() + 288, "REF-7", 5);
    memcpy(out.data() + 320, "2026-12-17", 10);
    memcpy(out.data() + 330, "09:30:00", 8);
    for (int i = 0; i < 64; i++)
        out[348 + i] = static_cast<unsigned char>(i + 1);
    const uint16_t loudness[] = {0xFF38, 0x0064, 0xFFF6, 0xFFCE, 0xFFD8};
    for (int i = 0; i < 5; i++) {
        out[412 + 2 * i] = static_cast<unsigned char>(loudness[i]);
        out[413 + 2 * i] = static_cast<unsigned char>(loudness[i] >> 8);
    }
    Text(out, history);
    return out;
}

Bytes Riff(const char* id, const Bytes& chunks) {
    Bytes out;
    Text(out, id);
    Le32(out, static_cast<uint32_t>(4 + chunks.size()));
    Text(out, "WAVE");
    Append(out, chunks);
    return out;
}

struct Cut {
    int packets;
    int frames;
    int64_t position;
    int length;
};

template <typename Reader> std::vector<Cut> Samples(Reader* reader, int limit = 1000) {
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
        cuts.push_back({held->GetDuration(), held->GetFrames(), where->GetPosition(), where->GetLength()});
    }
    return cuts;
}

template <typename Reader> Bytes ReadAll(Reader* reader) {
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

template <typename Reader> int ProbeWith(const Bytes& bytes) {
    RObject<CMemoryStream> stream(new CMemoryStream());
    if (!bytes.empty()) stream->Write(bytes.data(), static_cast<int>(bytes.size()));
    stream->Seek(0, CStream::Begin);
    Reader reader;
    return reader.Validate(stream);
}

std::string TextProperty(const IProperties* bag, const char* key) {
    CString* text = nullptr;
    bag->GetProperty(key, text);
    RObject<CString> held(text);
    return held != nullptr ? std::string(held->GetChars(), static_cast<size_t>(held->GetLength())) : "(none)";
}

template <typename Reader> class ReaderTest : public ::testing::Test {
protected:
    int Begin(const Bytes& bytes, const char* name = "sound.wav") {
        path = folder.Path(name);
        MediaTest::WriteFile(path, bytes);
        return Open(path);
    }
    int Open(const std::string& file) {
        reader = new Reader();
        RObject<CString> name(new CString(file.c_str()));
        RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(name));
        EXPECT_EQ(reader->SetContext(context), 0);
        return reader->BeginIndex();
    }
    RObject<CAudioProperties> Properties() {
        return RObject<CAudioProperties>(reader->GetAudioProperties(0));
    }

    MediaTest::TempFolder folder{"wav"};
    std::string path;
    RObject<Reader> reader;
};

using WavReaderTest = ReaderTest<CWavContainerReader>;
using Wav64ReaderTest = ReaderTest<CWav64ContainerReader>;

// Wave64 chunks: identifier, 64-bit size counting the 24-byte header, contents padded to 8.
Bytes W64Chunk(const unsigned char id[16], const Bytes& contents) {
    Bytes out(id, id + 16);
    Le64(out, contents.size() + 24);
    Append(out, contents);
    while (out.size() % 8 != 0)
        out.push_back(0);
    return out;
}

Bytes W64(const Bytes& chunks) {
    Bytes out(CWav64ContainerReader::riff, CWav64ContainerReader::riff + 16);
    Le64(out, 40 + chunks.size());
    out.insert(out.end(), CWav64ContainerReader::wave, CWav64ContainerReader::wave + 16);
    Append(out, chunks);
    return out;
}

} // namespace wav_test

using namespace wav_test;

TEST(WavContainerReaderProbe, ScoresTheirSignaturesOnly) {
    struct Case {
        const char* name;
        Bytes bytes;
        int wav;
        int w64;
    } cases[] = {
        {"RIFF WAVE", Riff("RIFF", {}), 128, 0},
        {"RF64 WAVE", Riff("RF64", {}), 128, 0},
        {"RIFF AVI ", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '}, 0, 0},
        {"RIFX WAVE", {'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, 0, 0},
        {"Wave64", W64({}), 0, 128},
        {"8 bytes", {'R', 'I', 'F', 'F', 1, 2, 3, 4}, 0, 0},
        {"empty", {}, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProbeWith<CWavContainerReader>(c.bytes), c.wav) << c.name;
        EXPECT_EQ(ProbeWith<CWav64ContainerReader>(c.bytes), c.w64) << c.name;
    }
    Bytes otherForm = W64({});
    otherForm[24] = 'W';
    EXPECT_EQ(ProbeWith<CWav64ContainerReader>(otherForm), 0);
}

TEST(WavContainerReaderProbe, FormatsAndMedia) {
    CWavContainerReader wav;
    CWav64ContainerReader w64;
    const uint32_t expected[] = {FourCharCode("raw "), FourCharCode("sowt"), FourCharCode("02ni"),
                                 FourCharCode("23ni")};
    for (CContainerReader* reader :
         {static_cast<CContainerReader*>(&wav), static_cast<CContainerReader*>(&w64)}) {
        RObject<CValueList<uint32_t>> formats(reader->GetAudioFormats());
        ASSERT_EQ(formats->GetCount(), 4);
        for (int i = 0; i < 4; i++) {
            uint32_t value = 0;
            formats->GetValue(i, value);
            EXPECT_EQ(value, expected[i]);
        }
        EXPECT_EQ(reader->GetAudioMediaCount(), 1);
        EXPECT_TRUE(reader->IsAudioReady(0));
        EXPECT_FALSE(reader->IsAudioReady(1));
        EXPECT_TRUE(reader->WaitForMedia(0));
        CAudioSample* sample = nullptr;
        EXPECT_EQ(reader->ReadAudioSample(1, sample), RESULT_INDEX_OUT_OF_RANGE);
        CMemoryDataReference* out = nullptr;
        EXPECT_EQ(reader->ReadAudioData(1, static_cast<CContainerDataReference*>(nullptr), out),
                  RESULT_INDEX_OUT_OF_RANGE);
    }
    EXPECT_EQ(wav.GetType(), FourCharCode("wav "));
    EXPECT_EQ(w64.GetType(), FourCharCode("wv64"));
}

TEST(WavContainerReaderProbe, MpegFrameLengths) {
    struct Case {
        unsigned char header[4];
        int length;
    } cases[] = {
        {{0xFF, 0xFD, 0x94, 0x00}, 480}, // MPEG-1 layer II, 160 kbit/s, 48 kHz: 144 * 160000 / 48000
        {{0xFF, 0xFD, 0x96, 0x00}, 481}, // the same, padded
        {{0xFF, 0xFD, 0xA4, 0x00}, 576}, // 192 kbit/s
        {{0xFF, 0xFB, 0x90, 0x00}, 417}, // layer III, 128 kbit/s, 44.1 kHz: 417.96 cut down
        {{0xFF, 0xFF, 0x90, 0x00}, 312}, // layer I, 288 kbit/s, 44.1 kHz: 78 words of 4 bytes
        {{0xFF, 0xF3, 0x84, 0x00}, 192}, // MPEG-2 layer III, 64 kbit/s, 24 kHz: 72 * 64000 / 24000
        {{0xFF, 0xE3, 0x88, 0x00}, 576}, // MPEG-2.5 layer III, 64 kbit/s, 8 kHz
        {{0xFF, 0xFD, 0x04, 0x00}, 0},   // free format
        {{0xFF, 0xFD, 0xF4, 0x00}, 0},   // bad bit rate
        {{0xFF, 0xFD, 0x9C, 0x00}, 0},   // reserved sampling rate
        {{0xFF, 0xF9, 0x94, 0x00}, 0},   // reserved layer
        {{0xFF, 0xED, 0x94, 0x00}, 0},   // reserved version
        {{0xFE, 0xFD, 0x94, 0x00}, 0},   // no sync
    };
    for (const Case& c : cases)
        EXPECT_EQ(CWavContainerReader::GetMpegFrameLength(c.header), c.length)
            << std::hex << int(c.header[1]) << " " << int(c.header[2]);
}

TEST_F(WavReaderTest, CutsOneSecondSamplesAfterSkippedAndPaddedChunks) {
    // 48 kHz stereo 16-bit, 2.5 s, behind an odd-sized chunk of no known kind.
    Bytes chunks = Chunk("junk", Bytes{1, 2, 3});
    Append(chunks, Chunk("fmt ", Format(1, 2, 48000, 16, 4)));
    const size_t dataChunk = 12 + chunks.size();
    Append(chunks, Chunk("data", Pattern(480000)));
    Append(chunks, Chunk("bext", Bext("never read")));
    ASSERT_EQ(Begin(Riff("RIFF", chunks)), 0);
    RObject<CAudioProperties> properties = Properties();
    ASSERT_NE(properties, nullptr);
    EXPECT_EQ(properties->GetFormat(), FourCharCode("sowt"));
    EXPECT_EQ(properties->GetSampleRate(), 48000);
    EXPECT_EQ(properties->GetChannels(), 2);
    EXPECT_EQ(properties->GetBitsPerSample(), 16);
    EXPECT_EQ(properties->GetBytesPerFrame(), 4);
    EXPECT_EQ(properties->GetDuration(), 120000);
    EXPECT_EQ(properties->GetBitRate(), 48000 * 4 * 8);

    const std::vector<Cut> cuts = Samples(reader.ObjectPointer());
    ASSERT_EQ(cuts.size(), 3u);
    const int packets[] = {48000, 48000, 24000};
    int64_t position = static_cast<int64_t>(dataChunk) + 8;
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(cuts[i].packets, packets[i]);
        EXPECT_EQ(cuts[i].frames, 1);
        EXPECT_EQ(cuts[i].position, position);
        EXPECT_EQ(cuts[i].length, packets[i] * 4);
        position += packets[i] * 4;
    }
    CAudioSample* sample = nullptr;
    EXPECT_EQ(reader->ReadAudioSample(0, sample), 0);
    EXPECT_EQ(sample, nullptr);
    // The broadcast extension after the data is never read.
    EXPECT_EQ(TextProperty(reader.ObjectPointer(), ContainerProperty::WavDescription), "(none)");
    EXPECT_EQ(reader->EndIndex(), 0);
}

TEST_F(WavReaderTest, BroadcastExtensionFields) {
    Bytes chunks = Chunk("bext", Bext("A=PCM,F=48000,W=24,M=stereo\r\n"));
    Append(chunks, Chunk("fmt ", Format(1, 2, 48000, 24, 6)));
    Append(chunks, Chunk("data", Pattern(600)));
    ASSERT_EQ(Begin(Riff("RIFF", chunks)), 0);
    const IProperties* bag = reader.ObjectPointer();
    EXPECT_EQ(TextProperty(bag, ContainerProperty::WavDescription), "A take of the brass section");
    EXPECT_EQ(TextProperty(bag, ContainerProperty::WavOriginator), std::string(32, 'O'));
    EXPECT_EQ(TextProperty(bag, ContainerProperty::WavOriginatorReference), "REF-7");
    EXPECT_EQ(TextProperty(bag, ContainerProperty::WavOriginationDate), "2026-12-17");
    EXPECT_EQ(TextProperty(bag, ContainerProperty::WavOriginationTime), "09:30:00");
    EXPECT_EQ(TextProperty(bag, ContainerProperty::WavCodingHistory), "A=PCM,F=48000,W=24,M=stereo\r\n");
    unsigned char umid[64] = {};
    EXPECT_EQ(reader->GetProperty(ContainerProperty::WavUmid, 64, umid), 64);
    for (int i = 0; i < 64; i++)
        EXPECT_EQ(umid[i], i + 1);
    RObject<CAudioProperties> properties = Properties();
    EXPECT_EQ(properties->GetFormat(), FourCharCode("42ni"));
    EXPECT_EQ(properties->GetDuration(), 100);
    const char* keys[] = {AudioProperty::WavLoudnessValue, AudioProperty::WavLoudnessRange,
                          AudioProperty::WavMaxTruePeakLevel, AudioProperty::WavMaxMomentaryLoudness,
                          AudioProperty::WavMaxShortTermLoudness};
    const int16_t values[] = {-200, 100, -10, -50, -40};
    for (int i = 0; i < 5; i++) {
        int16_t value = 0;
        EXPECT_EQ(properties->GetProperty(keys[i], 2, reinterpret_cast<unsigned char*>(&value)), 2)
            << keys[i];
        EXPECT_EQ(value, values[i]) << keys[i];
    }

    // A chunk that ends inside the fields sets those it holds whole, and the walk goes on behind it.
    Bytes cut = Bext("");
    cut.resize(300);
    chunks = Chunk("bext", cut);
    Append(chunks, Chunk("fmt ", Format(1, 1, 8000, 8, 1)));
    Append(chunks, Chunk("data", Pattern(10)));
    ASSERT_EQ(Begin(Riff("RIFF", chunks)), 0);
    bag = reader.ObjectPointer();
    EXPECT_EQ(TextProperty(bag, ContainerProperty::WavOriginator), std::string(32, 'O'));
    EXPECT_EQ(TextProperty(bag, ContainerProperty::WavOriginatorReference), "(none)");
    EXPECT_EQ(reader->GetProperty(ContainerProperty::WavUmid, 64, umid), 0);
    EXPECT_EQ(Properties()->GetDuration(), 10);

    // One that claims more than the file holds ends the walk.
    chunks = Chunk("bext", Bext(""), 0x7FFFFFF0);
    Append(chunks, Chunk("fmt ", Format(1, 1, 8000, 8, 1)));
    Append(chunks, Chunk("data", Pattern(10)));
    EXPECT_EQ(Begin(Riff("RIFF", chunks)), RESULT_END_OF_STREAM);
}

TEST_F(WavReaderTest, DurationFromFactAndSizes) {
    struct Case {
        const char* name;
        const char* form;
        Bytes before;
        uint32_t dataSize;
        int64_t duration;
    };
    Bytes ds64;
    Le64(ds64, 1000);
    Le64(ds64, 400); // the data size
    Le64(ds64, 7);
    Le32(ds64, 0); // an empty table
    Bytes fact0, fact50;
    Le32(fact0, 0);
    Le32(fact50, 50);
    const Case cases[] = {
        {"sizes", "RIFF", {}, 400, 100},
        {"fact 0", "RIFF", Chunk("fact", fact0), 400, 100},
        {"fact 50", "RIFF", Chunk("fact", fact50), 400, 50},
        {"RF64 from ds64", "RF64", Chunk("ds64", ds64), 0xFFFFFFFF, 100},
        // An open size without 'ds64' (a file written to a pipe) runs to the end of the file.
        {"open size, RF64", "RF64", {}, 0xFFFFFFFF, 100},
        {"open size, RIFF", "RIFF", {}, 0xFFFFFFFF, 100},
        {"mext skipped", "RIFF", Chunk("mext", Bytes(12, 0xAA)), 400, 100},
    };
    for (const Case& c : cases) {
        Bytes chunks = Chunk("fmt ", Format(1, 2, 8000, 16, 4));
        Append(chunks, c.before);
        Text(chunks, "data");
        Le32(chunks, c.dataSize);
        const size_t data = chunks.size();
        Append(chunks, Pattern(400));
        ASSERT_EQ(Begin(Riff(c.form, chunks)), 0) << c.name;
        EXPECT_EQ(Properties()->GetDuration(), c.duration) << c.name;
        const std::vector<Cut> cuts = Samples(reader.ObjectPointer());
        int64_t packets = 0;
        for (const Cut& cut : cuts) {
            EXPECT_EQ(cut.position, static_cast<int64_t>(12 + data)) << c.name;
            packets += cut.packets;
        }
        EXPECT_EQ(packets, c.duration) << c.name;
    }
}

TEST_F(WavReaderTest, FormatsByTagAndBits) {
    // The PCM sub-format of an extensible header, with its tag in the first field.
    auto extensible = [](uint32_t subTag, uint32_t mask) {
        Bytes out;
        Le16(out, 24);
        Le32(out, mask);
        Le32(out, subTag);
        const unsigned char tail[] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        out.insert(out.end(), tail, tail + 12);
        return out;
    };
    struct Case {
        const char* name;
        Bytes format;
        int result;
        uint32_t code;
        std::vector<int> labels;
    };
    const Case cases[] = {
        {"tag 0 8 bits", Format(0, 2, 8000, 8, 2), 0, FourCharCode("raw "), {}},
        {"8 bits", Format(1, 2, 8000, 8, 2), 0, FourCharCode("raw "), {}},
        {"16 bits", Format(1, 2, 8000, 16, 4), 0, FourCharCode("sowt"), {}},
        {"24 bits", Format(1, 2, 8000, 24, 6), 0, FourCharCode("42ni"), {}},
        {"32 bits", Format(1, 2, 8000, 32, 8), 0, FourCharCode("23ni"), {}},
        {"float", Format(3, 2, 8000, 32, 8), 0, FourCharCode("23lf"), {}},
        {"double", Format(3, 2, 8000, 64, 16), 0, FourCharCode("46lf"), {}},
        {"MPEG", Format(80, 2, 8000, 0, 1), 0, FourCharCode("mpga"), {}},
        {"12 bits", Format(1, 2, 8000, 12, 4), RESULT_ERROR, 0, {}},
        {"ADPCM without its block layout", Format(2, 2, 8000, 4, 512), RESULT_FORMAT_ERROR, 0, {}},
        {"IMA ADPCM", Format(0x11, 1, 8000, 4, 256, {0xF9, 0x01}), 0, WaveFormatCode(0x11), {}},
        {"G.726", Format(0x45, 1, 8000, 4, 1), RESULT_ERROR, 0, {}},
        {"extensible PCM 5.1",
         Format(0xFFFE, 6, 8000, 24, 18, extensible(1, 0x3F)),
         0,
         FourCharCode("42ni"),
         {1, 2, 3, 4, 5, 6}},
        {"extensible float, side channels",
         Format(0xFFFE, 4, 8000, 32, 16, extensible(3, 0x603)),
         0,
         FourCharCode("23lf"),
         {1, 2, 10, 11}},
        {"extensible mask short of channels",
         Format(0xFFFE, 3, 8000, 16, 6, extensible(1, 0x4)),
         0,
         FourCharCode("sowt"),
         {3, 0, 0}},
        {"extensible of another kind",
         Format(0xFFFE, 2, 8000, 16, 4, extensible(0x1234567, 3)),
         RESULT_ERROR,
         0,
         {}},
    };
    for (const Case& c : cases) {
        Bytes chunks = Chunk("fmt ", c.format);
        Append(chunks, Chunk("data", Pattern(64)));
        ASSERT_EQ(Begin(Riff("RIFF", chunks)), c.result) << c.name;
        RObject<CAudioProperties> properties = Properties();
        if (c.result < 0) {
            EXPECT_EQ(properties, nullptr) << c.name;
            continue;
        }
        EXPECT_EQ(properties->GetFormat(), c.code) << c.name;
        for (size_t i = 0; i < c.labels.size(); i++) {
            int label = -1;
            properties->GetChannelLabel(static_cast<int>(i), label);
            EXPECT_EQ(label, c.labels[i]) << c.name << " channel " << i;
        }
    }
}

TEST_F(WavReaderTest, RefusedFiles) {
    const Bytes fmt = Chunk("fmt ", Format(1, 2, 8000, 16, 4));
    const Bytes data = Chunk("data", Pattern(40));
    Bytes good = Riff("RIFF", fmt);
    Append(good, data);
    struct Case {
        const char* name;
        Bytes bytes;
        int result;
    };
    Bytes dataFirst = data;
    Append(dataFirst, fmt);
    Bytes shortFmt = Chunk("fmt ", Bytes(14, 1));
    Append(shortFmt, data);
    Bytes wrongId = good;
    memcpy(wrongId.data(), "RIFX", 4);
    Bytes wrongForm = good;
    memcpy(wrongForm.data() + 8, "AVI ", 4);
    Bytes hugeRate = Chunk("fmt ", Format(1, 2, 0x80000000u, 16, 4));
    Append(hugeRate, data);
    const Case cases[] = {
        {"wrong id", wrongId, RESULT_ERROR},
        {"wrong form", wrongForm, RESULT_ERROR},
        {"data before fmt", Riff("RIFF", dataFirst), RESULT_ERROR},
        {"no data", Riff("RIFF", fmt), RESULT_END_OF_STREAM},
        {"cut inside fmt", Bytes(good.begin(), good.begin() + 30), RESULT_END_OF_STREAM},
        {"short fmt", Riff("RIFF", shortFmt), RESULT_FORMAT_ERROR},
        {"rate beyond int", Riff("RIFF", hugeRate), RESULT_ERROR},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Begin(c.bytes), c.result) << c.name;
        EXPECT_EQ(reader->GetAudioProperties(0), nullptr) << c.name;
    }
    ASSERT_EQ(Begin(good), 0);
    EXPECT_EQ(ReadAll(reader.ObjectPointer()), Pattern(40));
}

// A data chunk that says more than the file holds gives samples of what it holds.
TEST_F(WavReaderTest, DataChunkLongerThanTheFile) {
    Bytes chunks = Chunk("fmt ", Format(1, 2, 8000, 16, 4));
    Text(chunks, "data");
    Le32(chunks, 0xFFFFFFFEu);
    const Bytes sound = Pattern(4 * 9000 + 3);
    Append(chunks, sound);
    ASSERT_EQ(Begin(Riff("RIFF", chunks)), 0);
    // The 32-bit size counts as unsigned: 4 GB - 2 bytes.
    EXPECT_EQ(Properties()->GetDuration(), 0xFFFFFFFEll / 4);
    const std::vector<Cut> cuts = Samples(reader.ObjectPointer());
    ASSERT_EQ(cuts.size(), 2u);
    EXPECT_EQ(cuts[0].packets, 8000);
    EXPECT_EQ(cuts[1].packets, 1000);
}

TEST_F(WavReaderTest, DamagedFilesEndCleanly) {
    Bytes chunks = Chunk("bext", Bext("x"));
    Append(chunks, Chunk("fmt ", Format(1, 2, 1000, 16, 4)));
    Append(chunks, Chunk("data", Pattern(12000)));
    const Bytes original = Riff("RIFF", chunks);
    uint32_t seed = 777;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    int indexed = 0;
    for (int round = 0; round < 300; round++) {
        Bytes damaged = original;
        const int flips = 1 + static_cast<int>(next() % 4);
        for (int i = 0; i < flips; i++) {
            // Mostly the sizes and ids, sometimes the fields.
            const size_t at = next() % 2 == 0 ? (next() % 4 == 0 ? 4 : 12 + next() % 8) : next() % 700;
            damaged[at] = static_cast<unsigned char>(next());
        }
        if (next() % 3 == 0) damaged.resize(next() % damaged.size());
        if (Begin(damaged) < 0) continue;
        indexed++;
        const std::vector<Cut> cuts = Samples(reader.ObjectPointer(), 100000);
        EXPECT_LT(cuts.size(), 100000u) << "round " << round;
        ReadAll(reader.ObjectPointer());
    }
    EXPECT_GT(indexed, 30) << indexed;
}

TEST_F(WavReaderTest, ReadsWhatTheEncoderWrote) {
    struct Case {
        const char* codec;
        const char* raw;
        int channels;
        int bytes;
        const char* options;
        uint32_t format;
    } cases[] = {
        {"pcm_u8", "u8", 1, 1, "", FourCharCode("raw ")},
        {"pcm_s16le", "s16le", 2, 2, "", FourCharCode("sowt")},
        {"pcm_s24le", "s24le", 2, 3, "", FourCharCode("42ni")},
        {"pcm_s32le", "s32le", 2, 4, "", FourCharCode("23ni")},
        {"pcm_f32le", "f32le", 2, 4, "", FourCharCode("23lf")},
        {"pcm_f64le", "f64le", 1, 8, "", FourCharCode("46lf")},
        {"pcm_s16le", "s16le", 6, 2, "", FourCharCode("sowt")},
        {"pcm_s24le", "s24le", 2, 3, " -rf64 always", FourCharCode("42ni")},
        {"pcm_s16le", "s16le", 2, 2, " -write_bext 1 -metadata description=Hello -metadata originator=Peer",
         FourCharCode("sowt")},
    };
    std::string command =
        "ffmpeg -nostdin -v error -y -f lavfi -i \"sine=frequency=440:sample_rate=48000:duration=2.5\"";
    for (size_t i = 0; i < std::size(cases); i++) {
        const Case& c = cases[i];
        const std::string options = std::string(" -ac ") + std::to_string(c.channels) + " -c:a " + c.codec;
        command += options + c.options + " -f wav " + folder.Path("peer" + std::to_string(i) + ".wav");
        command += options + " -f " + c.raw + " " + folder.Path("peer" + std::to_string(i) + ".raw");
    }
    MediaTest::RunCommand(command);
    for (size_t i = 0; i < std::size(cases); i++) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::string(c.codec) + " " + std::to_string(c.channels) + c.options);
        const std::string file = folder.Path("peer" + std::to_string(i) + ".wav");
        const Bytes bytes = MediaTest::ReadFile(file);
        EXPECT_EQ(ProbeWith<CWavContainerReader>(bytes), 128);
        ASSERT_EQ(Open(file), 0);
        RObject<CAudioProperties> properties = Properties();
        EXPECT_EQ(properties->GetFormat(), c.format);
        EXPECT_EQ(properties->GetSampleRate(), 48000);
        EXPECT_EQ(properties->GetChannels(), c.channels);
        const MediaTest::Probe probe = MediaTest::ProbeFile(file);
        EXPECT_EQ(probe.sampleRate, 48000);
        EXPECT_EQ(probe.channels, c.channels);
        EXPECT_NEAR(static_cast<double>(properties->GetDuration()) / 48000, probe.audioDuration, 1e-6);
        EXPECT_EQ(properties->GetDuration(), 120000);
        const Bytes raw = MediaTest::ReadFile(folder.Path("peer" + std::to_string(i) + ".raw"));
        EXPECT_EQ(raw.size(), static_cast<size_t>(120000 * c.channels * c.bytes));
        EXPECT_EQ(ReadAll(reader.ObjectPointer()), raw);
    }
    // 6 channels come as an extensible header whose mask labels them.
    ASSERT_EQ(Open(folder.Path("peer6.wav")), 0);
    RObject<CAudioProperties> surround = Properties();
    for (int i = 0; i < 6; i++) {
        int label = 0;
        surround->GetChannelLabel(i, label);
        EXPECT_EQ(label, i + 1);
    }
    // The RF64 file's data size stands in its 'ds64' chunk only.
    const Bytes rf64 = MediaTest::ReadFile(folder.Path("peer7.wav"));
    EXPECT_EQ(std::string(rf64.begin(), rf64.begin() + 4), "RF64");
    ASSERT_EQ(Open(folder.Path("peer8.wav")), 0);
    EXPECT_EQ(TextProperty(reader.ObjectPointer(), ContainerProperty::WavDescription), "Hello");
    EXPECT_EQ(TextProperty(reader.ObjectPointer(), ContainerProperty::WavOriginator), "Peer");
}

// ADPCM in whole blocks, described by the 'fmt ' chunk that the catalogue's
// decompressors read: what they decode from the samples is what ffmpeg
// decodes from the file (IMA to within its rounding), frame for frame.
TEST_F(WavReaderTest, AdpcmBlocksDecodeAsTheEncoderWroteThem) {
    struct Case {
        const char* what;
        std::string file;
        uint16_t tag;
        int channels;
        int rate;
        bool exact;
    } cases[] = {
        {"Microsoft ADPCM", folder.Path("ms.wav"), 0x0002, 2, 48000, true},
        {"IMA ADPCM", folder.Path("ima.wav"), 0x0011, 2, 48000, false},
        {"IMA ADPCM of another tool", MediaTest::SampleFile("wav/sample_ima_adpcm.wav"), 0x0011, 1, 44100,
         false},
    };
    MediaTest::RunCommand(
        "ffmpeg -nostdin -v error -y -f lavfi -i \"sine=frequency=440:sample_rate=48000:duration=2.5\" "
        "-ac 2 -c:a adpcm_ms " +
        cases[0].file + " -ac 2 -c:a adpcm_ima_wav " + cases[1].file);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(Open(c.file), 0);
        RObject<CAudioProperties> properties = Properties();
        EXPECT_EQ(properties->GetFormat(), WaveFormatCode(c.tag));
        EXPECT_EQ(properties->GetSampleRate(), c.rate);
        EXPECT_EQ(properties->GetChannels(), c.channels);
        // The frames the fact chunk counts (whole blocks without one), as ffprobe counts them.
        const MediaTest::Probe probe = MediaTest::ProbeFile(c.file);
        const int64_t frames = properties->GetDuration();
        EXPECT_NEAR(static_cast<double>(frames) / c.rate, probe.audioDuration, 1e-5);

        RObject<CAudioDecompressor> decompressor(
            c.tag == 0x0002 ? static_cast<CAudioDecompressor*>(new CAdpcmDecompressor())
                            : new CImaAdpcmDecompressor());
        ASSERT_EQ(decompressor->SetInputProperties(properties), 0);
        ASSERT_EQ(decompressor->Begin(), 0);
        const int blockBytes = properties->GetBytesPerPacket();
        const int blockFrames = properties->GetFramesPerPacket();
        std::vector<int16_t> pcm;
        auto drain = [&] {
            CAudioSample* out = nullptr;
            while (decompressor->ReadSample(out) == 0 && out != nullptr) {
                RObject<CAudioSample> held(out);
                RObject<CLockedDataReference> data(held->GetLockedDataReference());
                const auto* values = reinterpret_cast<const int16_t*>(data->GetData());
                pcm.insert(pcm.end(), values, values + data->GetLength() / 2);
                out = nullptr;
            }
        };
        int64_t cutFrames = 0;
        for (;;) {
            CAudioSample* raw = nullptr;
            ASSERT_EQ(reader->ReadAudioSample(0, raw), 0);
            if (raw == nullptr) break;
            RObject<CAudioSample> sample(raw);
            // Whole blocks, each of the frames the header gives it.
            RObject<CMediaSampleDataReference> where(sample->GetDataReference());
            EXPECT_EQ(static_cast<CContainerDataReference*>(where.ObjectPointer())->GetLength(),
                      sample->GetPackets() * blockBytes);
            EXPECT_EQ(sample->GetFrames(), blockFrames);
            cutFrames += sample->GetDuration();
            ASSERT_EQ(reader->ReadAudioData(0, sample.ObjectPointer()), 0);
            ASSERT_EQ(decompressor->WriteSample(sample), 0);
            drain();
        }
        decompressor->WriteSample(nullptr);
        drain();
        // The last block is whole in the file; the fact chunk says how much of it counts.
        EXPECT_GE(cutFrames, frames);
        EXPECT_LT(cutFrames - frames, blockFrames);
        const std::string reference = folder.Path("reference.raw");
        MediaTest::RunCommand("ffmpeg -nostdin -v error -y -i " + c.file + " -f s16le " + reference);
        const Bytes decoded = MediaTest::ReadFile(reference);
        ASSERT_EQ(decoded.size(), static_cast<size_t>(frames * c.channels * 2));
        ASSERT_GE(pcm.size(), decoded.size() / 2);
        int worst = 0;
        for (size_t i = 0; i < decoded.size() / 2; ++i) {
            const int16_t expected = static_cast<int16_t>(decoded[2 * i] | decoded[2 * i + 1] << 8);
            worst = std::max(worst, std::abs(pcm[i] - expected));
        }
        EXPECT_LE(worst, c.exact ? 0 : 200);
    }
}

// Written to a pipe, the encoder cannot fill in the sizes: the sound runs to the end of the file.
TEST_F(WavReaderTest, ReadsWhatTheEncoderWroteToAPipe) {
    const std::string file = folder.Path("piped.wav");
    MediaTest::RunCommand(
        "ffmpeg -nostdin -v error -f lavfi -i \"sine=sample_rate=48000:duration=1.5\" -ac 2 "
        "-c:a pcm_s16le -f wav - > " +
        file);
    const Bytes bytes = MediaTest::ReadFile(file);
    ASSERT_GT(bytes.size(), 8u);
    EXPECT_EQ(Bytes(bytes.begin() + 4, bytes.begin() + 8), Bytes(4, 0xFF));
    ASSERT_EQ(Open(file), 0);
    EXPECT_EQ(Properties()->GetDuration(), 72000);
    EXPECT_NEAR(72000.0 / 48000, MediaTest::ProbeFile(file).audioDuration, 1e-6);
    const Bytes sound = ReadAll(reader.ObjectPointer());
    ASSERT_EQ(sound.size(), 72000u * 4);
    EXPECT_TRUE(std::equal(sound.begin(), sound.end(), bytes.end() - 72000 * 4));
}

TEST_F(WavReaderTest, MpegFramesOneSampleEach) {
    const std::string file = folder.Path("mp2.wav");
    MediaTest::RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i \"sine=sample_rate=48000:duration=1.5\" "
                          "-c:a mp2 -b:a 192k -f wav " +
                          file);
    const std::string packets = MediaTest::RunCommand(
        "ffprobe -v error -select_streams a:0 -show_entries packet=pos,size -of csv=p=0 " + file);
    std::vector<std::pair<int64_t, int>> expected;
    size_t at = 0;
    while (at < packets.size()) {
        const size_t end = packets.find('\n', at);
        const std::string line = packets.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? packets.size() : end + 1;
        const size_t comma = line.find(',');
        if (comma == std::string::npos) continue;
        expected.emplace_back(std::stoll(line.substr(comma + 1)), std::stoi(line.substr(0, comma)));
    }
    ASSERT_GT(expected.size(), 50u);
    ASSERT_EQ(Open(file), 0);
    EXPECT_EQ(Properties()->GetFormat(), FourCharCode("mpga"));
    const std::vector<Cut> cuts = Samples(reader.ObjectPointer());
    ASSERT_EQ(cuts.size(), expected.size());
    for (size_t i = 0; i < cuts.size(); i++) {
        EXPECT_EQ(cuts[i].packets, 1);
        EXPECT_EQ(cuts[i].position, expected[i].first) << i;
        EXPECT_EQ(cuts[i].length, expected[i].second) << i;
    }

    // Cut inside its last frame, the file gives that frame with the bytes it still has.
    Bytes bytes = MediaTest::ReadFile(file);
    bytes.resize(static_cast<size_t>(expected.back().first + 100));
    path = folder.Path("cut.wav");
    MediaTest::WriteFile(path, bytes);
    ASSERT_EQ(Open(path), 0);
    const std::vector<Cut> cut = Samples(reader.ObjectPointer());
    ASSERT_EQ(cut.size(), expected.size());
    EXPECT_EQ(cut.back().length, 100);
    ASSERT_EQ(Open(path), 0);
    const Bytes all = ReadAll(reader.ObjectPointer());
    EXPECT_TRUE(std::equal(all.begin(), all.end(), bytes.begin() + expected.front().first));
}

TEST_F(Wav64ReaderTest, ReadsWhatTheEncoderWrote) {
    struct Case {
        const char* codec;
        const char* raw;
        int channels;
        int bytes;
        uint32_t format;
    } cases[] = {
        {"pcm_s16le", "s16le", 2, 2, FourCharCode("sowt")},
        {"pcm_s24le", "s24le", 2, 3, FourCharCode("42ni")},
        {"pcm_f32le", "f32le", 2, 4, FourCharCode("23lf")},
    };
    std::string command =
        "ffmpeg -nostdin -v error -y -f lavfi -i \"sine=frequency=440:sample_rate=44100:duration=2.2\"";
    for (size_t i = 0; i < std::size(cases); i++) {
        const Case& c = cases[i];
        const std::string options = std::string(" -ac ") + std::to_string(c.channels) + " -c:a " + c.codec;
        command += options + " -f w64 " + folder.Path("peer" + std::to_string(i) + ".w64");
        command += options + " -f " + c.raw + " " + folder.Path("peer" + std::to_string(i) + ".raw");
    }
    MediaTest::RunCommand(command);
    for (size_t i = 0; i < std::size(cases); i++) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.codec);
        const std::string file = folder.Path("peer" + std::to_string(i) + ".w64");
        EXPECT_EQ(ProbeWith<CWav64ContainerReader>(MediaTest::ReadFile(file)), 128);
        EXPECT_EQ(ProbeWith<CWavContainerReader>(MediaTest::ReadFile(file)), 0);
        ASSERT_EQ(Open(file), 0);
        RObject<CAudioProperties> properties = Properties();
        EXPECT_EQ(properties->GetFormat(), c.format);
        EXPECT_EQ(properties->GetSampleRate(), 44100);
        EXPECT_EQ(properties->GetChannels(), c.channels);
        EXPECT_EQ(properties->GetDuration(), 97020);
        const MediaTest::Probe probe = MediaTest::ProbeFile(file);
        EXPECT_NEAR(static_cast<double>(properties->GetDuration()) / 44100, probe.audioDuration, 1e-6);
        const std::vector<Cut> cuts = Samples(reader.ObjectPointer());
        ASSERT_EQ(cuts.size(), 3u);
        EXPECT_EQ(cuts[2].packets, 97020 - 2 * 44100);
        ASSERT_EQ(Open(file), 0);
        const Bytes raw = MediaTest::ReadFile(folder.Path("peer" + std::to_string(i) + ".raw"));
        EXPECT_EQ(raw.size(), static_cast<size_t>(97020 * c.channels * c.bytes));
        EXPECT_EQ(ReadAll(reader.ObjectPointer()), raw);
    }
}

TEST_F(Wav64ReaderTest, ChunksPaddedToEightAndBroadcastExtension) {
    static const unsigned char other[16] = {'j', 'u', 'n', 'k', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    Bytes chunks = W64Chunk(other, Bytes{1, 2, 3, 4, 5});
    Append(chunks, W64Chunk(CWav64ContainerReader::bext, Bext("history")));
    Append(chunks, W64Chunk(CWav64ContainerReader::fmt, Format(1, 2, 8000, 16, 4)));
    const size_t data = 40 + chunks.size() + 24;
    Append(chunks, W64Chunk(CWav64ContainerReader::data, Pattern(8000 * 4 + 400)));
    ASSERT_EQ(Begin(W64(chunks), "sound.w64"), 0);
    EXPECT_EQ(TextProperty(reader.ObjectPointer(), ContainerProperty::WavCodingHistory), "history");
    EXPECT_EQ(TextProperty(reader.ObjectPointer(), ContainerProperty::WavOriginationTime), "09:30:00");
    RObject<CAudioProperties> properties = Properties();
    EXPECT_EQ(properties->GetDuration(), 8100);
    int16_t loudness = 0;
    EXPECT_EQ(properties->GetProperty(AudioProperty::WavLoudnessValue, 2,
                                      reinterpret_cast<unsigned char*>(&loudness)),
              2);
    EXPECT_EQ(loudness, -200);
    const std::vector<Cut> cuts = Samples(reader.ObjectPointer());
    ASSERT_EQ(cuts.size(), 2u);
    EXPECT_EQ(cuts[0].position, static_cast<int64_t>(data));
    EXPECT_EQ(cuts[1].packets, 100);
    ASSERT_EQ(Begin(W64(chunks), "sound.w64"), 0);
    EXPECT_EQ(ReadAll(reader.ObjectPointer()), Pattern(8000 * 4 + 400));
}

TEST_F(Wav64ReaderTest, RefusedFiles) {
    Bytes fmtData = W64Chunk(CWav64ContainerReader::fmt, Format(1, 2, 8000, 16, 4));
    Append(fmtData, W64Chunk(CWav64ContainerReader::data, Pattern(40)));
    Bytes smallRiff = W64(fmtData);
    smallRiff[16] = 19;
    for (int i = 17; i < 24; i++)
        smallRiff[i] = 0;
    Bytes wrongRiff = W64(fmtData);
    wrongRiff[0] = 'R';
    Bytes wrongWave = W64(fmtData);
    wrongWave[30] = 0;
    Bytes mpeg = W64Chunk(CWav64ContainerReader::fmt, Format(80, 2, 8000, 0, 1));
    Append(mpeg, W64Chunk(CWav64ContainerReader::data, Pattern(40)));
    Bytes dataOnly = W64Chunk(CWav64ContainerReader::data, Pattern(40));
    // A chunk size below its own header would walk back onto itself.
    Bytes backwards = W64Chunk(CWav64ContainerReader::bext, Bytes(8, 0));
    backwards[16] = 8;
    Append(backwards, fmtData);
    struct Case {
        const char* name;
        Bytes bytes;
        int result;
    } cases[] = {
        {"riff size 19", smallRiff, RESULT_ERROR},
        {"wrong riff", wrongRiff, RESULT_ERROR},
        {"wrong wave", wrongWave, RESULT_ERROR},
        {"MPEG audio", W64(mpeg), RESULT_ERROR},
        {"no fmt", W64(dataOnly), RESULT_ERROR},
        {"no data", W64(W64Chunk(CWav64ContainerReader::fmt, Format(1, 2, 8000, 16, 4))),
         RESULT_END_OF_STREAM},
        {"size below header", W64(backwards), RESULT_FORMAT_ERROR},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Begin(c.bytes, "bad.w64"), c.result) << c.name;
        EXPECT_EQ(reader->GetAudioProperties(0), nullptr) << c.name;
    }
}

// Registered as the programs' lists register them, each reader wins the probe for its files.
TEST_F(WavReaderTest, ChosenByTheProbe) {
    ASSERT_TRUE(ComponentCatalogue::Register(ComponentKind::ContainerReader, FourCharCode("wav "),
                                             "Wav Container Reader"));
    ASSERT_TRUE(ComponentCatalogue::Register(ComponentKind::ContainerReader, FourCharCode("wv64"),
                                             "Wav64 Container Reader"));
    Bytes chunks = Chunk("fmt ", Format(1, 2, 8000, 16, 4));
    Append(chunks, Chunk("data", Pattern(400)));
    const struct {
        Bytes bytes;
        const char* name;
        uint32_t type;
    } files[] = {{Riff("RIFF", chunks), "probed.wav", FourCharCode("wav ")},
                 {W64(W64Chunk(CWav64ContainerReader::fmt, Format(1, 2, 8000, 16, 4))), "probed.w64",
                  FourCharCode("wv64")}};
    for (const auto& file : files) {
        path = folder.Path(file.name);
        MediaTest::WriteFile(path, file.bytes);
        RObject<CString> name(new CString(path.c_str()));
        RObject<CContainerReader> chosen(CContainerReader::Create(name));
        ASSERT_NE(chosen, nullptr) << file.name;
        EXPECT_EQ(chosen->GetType(), file.type) << file.name;
    }
}

// A WAV file opened as a media source is indexed through the reader.
TEST_F(WavReaderTest, OpensAsAnAsset) {
    ASSERT_TRUE(ComponentCatalogue::Register(ComponentKind::ContainerReader, FourCharCode("wav "),
                                             "Wav Container Reader"));
    const std::string file = folder.Path("asset.wav");
    MediaTest::RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i \"sine=sample_rate=44100:duration=3.2\" "
                          "-ac 2 -c:a pcm_s24le -f wav " +
                          file);
    RObject<CAssetReader2> asset(MediaTest::OpenIndexed(file));
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->GetAudioMediaCount(), 1);
    EXPECT_EQ(asset->GetVideoMediaCount(), 0);
    RObject<CAudioIndexer> audio(asset->GetAudioIndexer(0));
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->GetSampleCount(), 4);
    EXPECT_EQ(audio->GetDuration(), 141120);
}
