// The AC-3 and E-AC-3 specific boxes: those ffmpeg stores in MP4 and MOV files
// read to what ffprobe says of the stream and written back byte for byte; the
// boxes taken from the first sync frame of ffmpeg's raw streams equal the ones
// its muxer stored; hand-made payloads show the field layout and the ranges.
#include "Media/Mpeg4/CMpeg4Ac3SpecificBox.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "CMemoryStream.h"
#include "MediaTestFiles.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace ac3_specific_boxes_test {

using Bytes = std::vector<unsigned char>;

RObject<CMemoryStream> StreamOf(const Bytes& bytes) {
    RObject<CMemoryStream> stream(new CMemoryStream());
    stream->Write(bytes.data(), static_cast<int>(bytes.size()));
    stream->Seek(0, CStream::Begin);
    return stream;
}

RObject<CByteArray> ArrayOf(const Bytes& bytes) {
    return RObject<CByteArray>(new CByteArray(bytes.data(), static_cast<int>(bytes.size())));
}

Bytes BytesOf(CByteArray* array) {
    return Bytes(array->GetData(), array->GetData() + array->GetLength());
}

// Where the box of that type begins (its size field) in the file; -1 when absent.
int64_t FindBox(const Bytes& file, const char* type) {
    for (size_t i = 4; i + 4 <= file.size(); ++i)
        if (file[i] == type[0] && file[i + 1] == type[1] && file[i + 2] == type[2] && file[i + 3] == type[3])
            return static_cast<int64_t>(i) - 4;
    return -1;
}

// Reads the box at position from the file and writes it again.
template <typename Box> RObject<Box> ReadAndWrite(const Bytes& file, int64_t position, Bytes& written) {
    const uint32_t size = static_cast<uint32_t>(file[position]) << 24 | file[position + 1] << 16 |
                          file[position + 2] << 8 | file[position + 3];
    RObject<CMemoryStream> stream(StreamOf(file));
    stream->Seek(position + 8, CStream::Begin);
    RObject<CBinaryReader> reader(new CBinaryReader(stream, CBinary::BigEndian));
    RObject<Box> read(new Box(position, size));
    EXPECT_EQ(read->Read(reader), 0);
    RObject<CMemoryStream> out(new CMemoryStream());
    RObject<CBinaryWriter> writer(new CBinaryWriter(out, CBinary::BigEndian));
    EXPECT_EQ(read->Write(writer), 0);
    EXPECT_EQ(static_cast<int64_t>(read->GetSize()), out->GetLength());
    written.assign(out->GetData(), out->GetData() + out->GetLength());
    return read;
}

std::string Probe(const std::string& path, const std::string& key) {
    const std::string text = MediaTest::RunCommand("ffprobe -v error -show_entries stream=" + key +
                                                   " -of default=nw=1:nk=1 '" + path + "'");
    return text.substr(0, text.find('\n'));
}

TEST(Ac3SpecificBoxes, FfmpegBoxesReadAsProbedAndWriteBackByteForByte) {
    MediaTest::TempFolder folder("ac3boxes");
    struct Case {
        const char* codec;
        int channels;
        int rate;
        const char* bitRate;
        const char* container;
    } cases[] = {{"ac3", 6, 48000, "448k", "mp4"},  {"ac3", 2, 44100, "192k", "mov"},
                 {"ac3", 1, 32000, "96k", "mp4"},   {"eac3", 2, 48000, "192k", "mp4"},
                 {"eac3", 6, 48000, "384k", "mov"}, {"eac3", 1, 44100, "96k", "mp4"}};
    for (const Case& c : cases) {
        const std::string name = std::string(c.codec) + std::to_string(c.channels) + "." + c.container;
        SCOPED_TRACE(name);
        const std::string path = folder.Path(name);
        const std::string raw = folder.Path(name + ".raw");
        const std::string encode =
            "ffmpeg -hide_banner -loglevel error -y -f lavfi -i sine=sample_rate=" + std::to_string(c.rate) +
            ":duration=0.3 -ac " + std::to_string(c.channels) + " -c:a " + c.codec + " -b:a " + c.bitRate;
        MediaTest::RunCommand(encode + " '" + path + "'");
        MediaTest::RunCommand(encode + " -f " + c.codec + " '" + raw + "'");
        const Bytes file = MediaTest::ReadFile(path);
        const Bytes frames = MediaTest::ReadFile(raw);
        const int channels = std::stoi(Probe(path, "channels"));
        const int rate = std::stoi(Probe(path, "sample_rate"));
        if (std::string(c.codec) == "ac3") {
            const int64_t at = FindBox(file, "dac3");
            ASSERT_GE(at, 0);
            Bytes written;
            RObject<CMpeg4Ac3SpecificBox> box(ReadAndWrite<CMpeg4Ac3SpecificBox>(file, at, written));
            EXPECT_EQ(written, Bytes(file.begin() + at, file.begin() + at + 11));
            EXPECT_EQ(box->GetChannels(), channels);
            EXPECT_EQ(box->GetSampleRate(), rate);
            EXPECT_EQ(box->GetBitRate(), std::stoi(Probe(path, "bit_rate")));
            // The same fields from the head of the first sync frame.
            CMpeg4Ac3SpecificBox extracted;
            ASSERT_EQ(extracted.Extract(frames.data(), static_cast<int>(frames.size())), 0);
            RObject<CByteArray> mine, theirs;
            ASSERT_EQ(extracted.GetDecoderSpecificInfo(*&mine), 0);
            ASSERT_EQ(box->GetDecoderSpecificInfo(*&theirs), 0);
            EXPECT_EQ(BytesOf(mine), BytesOf(theirs));
        } else {
            const int64_t at = FindBox(file, "dec3");
            ASSERT_GE(at, 0);
            Bytes written;
            RObject<CMpeg4Ec3SpecificBox> box(ReadAndWrite<CMpeg4Ec3SpecificBox>(file, at, written));
            EXPECT_EQ(written,
                      Bytes(file.begin() + at, file.begin() + at + static_cast<long>(written.size())));
            int boxChannels = 0, boxRate = 0;
            EXPECT_EQ(box->GetChannels(0, boxChannels), 0);
            EXPECT_EQ(box->GetSampleRate(0, boxRate), 0);
            EXPECT_EQ(boxChannels, channels);
            EXPECT_EQ(boxRate, rate);
            // ffmpeg stores its nominal rate; at 44.1 kHz the frames carry a little less.
            EXPECT_NEAR(box->GetDataRate() * 1000, std::stoi(Probe(path, "bit_rate")), 1000);
            CMpeg4Ec3SpecificBox extracted;
            ASSERT_EQ(extracted.Extract(frames.data(), static_cast<int>(frames.size())), 0);
            EXPECT_NEAR(extracted.GetDataRate(), box->GetDataRate(), 1);
            int extractedChannels = 0;
            EXPECT_EQ(extracted.GetChannels(0, extractedChannels), 0);
            EXPECT_EQ(extractedChannels, channels);
        }
    }
}

TEST(Ac3SpecificBoxes, PayloadLayoutAndRanges) {
    // 10 3D E0: fscod 0, bsid 8, bsmod 0, acmod 7, lfeon 1, bit rate code 15.
    CMpeg4Ac3SpecificBox box;
    ASSERT_EQ(box.SetDecoderSpecificInfo(ArrayOf({0x10, 0x3D, 0xE0})), 0);
    EXPECT_EQ(box.GetSampleRate(), 48000);
    EXPECT_EQ(box.GetBitStreamIdentifier(), 8);
    EXPECT_EQ(box.GetBitStreamMode(), 0);
    EXPECT_EQ(box.GetAudioCodingMode(), 7);
    EXPECT_TRUE(box.GetLowFrequencyEffectsOn());
    EXPECT_EQ(box.GetBitRate(), 448000);
    EXPECT_EQ(box.GetChannels(), 6);
    RObject<CByteArray> encoded;
    ASSERT_EQ(box.GetDecoderSpecificInfo(*&encoded), 0);
    EXPECT_EQ(BytesOf(encoded), (Bytes{0x10, 0x3D, 0xE0}));

    EXPECT_EQ(box.SetBitRate(44100), RESULT_FORMAT_ERROR);
    EXPECT_EQ(box.GetBitRateCode(), 15);
    EXPECT_EQ(box.SetBitRate(640000), 0);
    EXPECT_EQ(box.GetBitRateCode(), 18);
    EXPECT_EQ(box.SetSampleRateCode(3), 0);
    EXPECT_EQ(box.GetSampleRate(), 0);
    EXPECT_EQ(box.SetSampleRate(22050), RESULT_NOT_SUPPORTED);
    EXPECT_EQ(box.GetSampleRateCode(), 3);
    struct Range {
        const char* name;
        int result;
    } ranges[] = {{"fscod 4", box.SetSampleRateCode(4)},
                  {"bsid 32", box.SetBitStreamIdentifier(32)},
                  {"bsmod 8", box.SetBitStreamMode(8)},
                  {"acmod 8", box.SetAudioCodingMode(8)},
                  {"bit rate code 19", box.SetBitRateCode(19)}};
    for (const Range& r : ranges)
        EXPECT_EQ(r.result, RESULT_ARGUMENT_OUT_OF_RANGE) << r.name;

    // A 'dec3' record with dependent substreams carries a chan_loc byte.
    CMpeg4Ec3SpecificBox ec3;
    CMpeg4Ec3SpecificBox::Substream first;
    first.fscod = 1;
    first.bsid = 16;
    first.bsmod = 2;
    first.acmod = 7;
    first.lfeon = 1;
    first.num_dep_sub = 2;
    first.chan_loc = 0x1FF;
    ASSERT_EQ(ec3.SetSubstream(0, first), 0);
    ASSERT_EQ(ec3.SetDataRate(640), 0);
    RObject<CByteArray> payload;
    ASSERT_EQ(ec3.GetDecoderSpecificInfo(*&payload), 0);
    EXPECT_EQ(payload->GetLength(), 6);
    EXPECT_EQ(ec3.GetSize(), 14u);
    CMpeg4Ec3SpecificBox decoded;
    ASSERT_EQ(decoded.SetDecoderSpecificInfo(payload), 0);
    CMpeg4Ec3SpecificBox::Substream back;
    ASSERT_EQ(decoded.GetSubstream(0, back), 0);
    EXPECT_EQ(back.num_dep_sub, 2);
    EXPECT_EQ(back.chan_loc, 0x1FF);
    EXPECT_EQ(back.bsmod, 2);
    EXPECT_EQ(decoded.GetDataRate(), 640);
    int channels = 0;
    EXPECT_EQ(decoded.GetChannels(0, channels), 0);
    EXPECT_EQ(channels, 6);
    EXPECT_EQ(decoded.GetChannels(1, channels), RESULT_ARGUMENT_OUT_OF_RANGE);
}

TEST(Ac3SpecificBoxes, ExtractingFromFramesAndShortData) {
    // An E-AC-3 frame header at 24 kHz (fscod 3, fscod2 0), frmsiz 767, acmod 2, no LFE, bsid 16.
    const Bytes reduced = {0x0B, 0x77, 0x02, 0xFF, 0xC4, 0x80};
    CMpeg4Ec3SpecificBox ec3;
    ASSERT_EQ(ec3.Extract(reduced.data(), static_cast<int>(reduced.size())), 0);
    int rate = -1;
    EXPECT_EQ(ec3.GetSampleRate(0, rate), 0);
    EXPECT_EQ(rate, 0);
    EXPECT_EQ(ec3.GetDataRate(), 16u * 768u * 24000u / 1536000u);
    int mode = 0;
    EXPECT_EQ(ec3.GetAudioCodingMode(0, mode), 0);
    EXPECT_EQ(mode, 2);

    // Not a sync frame: refused, the box as it was.
    ASSERT_EQ(ec3.SetIndependentSubstreamCount(3), 0);
    const Bytes noise = {0x0B, 0x78, 0, 0, 0, 0, 0};
    EXPECT_EQ(ec3.Extract(noise.data(), static_cast<int>(noise.size())), RESULT_ERROR);
    EXPECT_EQ(ec3.GetIndependentSubstreamCount(), 3);
    CMpeg4Ac3SpecificBox ac3;
    EXPECT_EQ(ac3.Extract(noise.data(), static_cast<int>(noise.size())), RESULT_ERROR);

    // Too short for the fields: the first field that does not fit fails.
    const Bytes cut = {0x0B, 0x77, 0x12, 0x34};
    EXPECT_EQ(ac3.Extract(cut.data(), static_cast<int>(cut.size())), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(ec3.Extract(cut.data(), static_cast<int>(cut.size())), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_LT(ac3.SetDecoderSpecificInfo(ArrayOf({0x10})), 0);
    EXPECT_LT(ec3.SetDecoderSpecificInfo(ArrayOf({0x10, 0x01, 0x20})), 0);

    // The bit reader: counts beyond 32 bits or past the end read nothing.
    RObject<CByteArray> two(ArrayOf({0xA5, 0x0F}));
    int at = 4;
    uint32_t value = 0;
    EXPECT_EQ(CMpeg4Ac3SpecificBox::GetUnsignedValue(two, at, 8, value), 0);
    EXPECT_EQ(value, 0x50u);
    EXPECT_EQ(at, 12);
    EXPECT_EQ(CMpeg4Ac3SpecificBox::GetUnsignedValue(two, at, 5, value), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(at, 12);
    EXPECT_EQ(CMpeg4Ac3SpecificBox::GetUnsignedValue(two, at, 33, value), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(CMpeg4Ac3SpecificBox::GetUnsignedValue(nullptr, at, 1, value), RESULT_ARGUMENT_NULL);
}

} // namespace ac3_specific_boxes_test
