// The H.264 sample framing the decoders hand their codecs: plain length-prefixed
// sample bytes are rewritten straight from the bytes, and must come out as the
// same sample parsed into an access unit does.
#include "CByteArray.h"
#include "Media/CBufferDataReference.h"
#include "Media/CVideoSample.h"
#include "Media/Filter/VideoDecompressors/AvcInput.h"
#include "Media/Mpeg4/CMpeg4AvcDataReference.h"
#include "Media/Mpeg4/CMpeg4AvcDecoderConfiguration.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

using Bytes = std::vector<uint8_t>;

const Bytes Sps{0x67, 0x64, 0x00, 0x28, 0xAC, 0xD9, 0x40};
const Bytes Pps{0x68, 0xEB, 0xE3, 0xCB};
const Bytes Aud{0x09, 0xF0};
const Bytes Sei{0x06, 0x05, 0x01, 0x80};
const Bytes Idr{0x65, 0x88, 0x84, 0x00, 0x33, 0xFF};
const Bytes Slice{0x41, 0x9A, 0x00, 0x00, 0x01, 0x02};

// An avcC record with NAL length prefixes of prefixSize bytes; sets of the given bytes.
RObject<CMpeg4AvcDecoderConfiguration> Record(int prefixSize, const std::vector<Bytes>& spss,
                                              const std::vector<Bytes>& ppss) {
    Bytes avcC{1, 0x64, 0x00, 0x28, uint8_t(0xFC | (prefixSize - 1)), uint8_t(0xE0 | spss.size())};
    for (const Bytes& set : spss) {
        avcC.push_back(uint8_t(set.size() >> 8));
        avcC.push_back(uint8_t(set.size()));
        avcC.insert(avcC.end(), set.begin(), set.end());
    }
    avcC.push_back(uint8_t(ppss.size()));
    for (const Bytes& set : ppss) {
        avcC.push_back(uint8_t(set.size() >> 8));
        avcC.push_back(uint8_t(set.size()));
        avcC.insert(avcC.end(), set.begin(), set.end());
    }
    RObject<CMpeg4AvcDecoderConfiguration> record(new CMpeg4AvcDecoderConfiguration());
    RObject<CByteArray> bytes(new CByteArray(avcC.data(), int(avcC.size())));
    EXPECT_EQ(record->Read(bytes), RESULT_OK);
    return record;
}

Bytes Prefixed(int prefixSize, const std::vector<Bytes>& units) {
    Bytes out;
    for (const Bytes& unit : units) {
        for (int i = prefixSize - 1; i >= 0; --i)
            out.push_back(uint8_t(unit.size() >> (8 * i)));
        out.insert(out.end(), unit.begin(), unit.end());
    }
    return out;
}

RObject<CVideoSample> PlainSample(const Bytes& bytes) {
    RObject<CVideoSample> sample(new CVideoSample(0, 1, 0));
    RObject<CByteArray> array(new CByteArray(bytes.data(), int(bytes.size())));
    RObject<CBufferDataReference> reference(new CBufferDataReference(array.ObjectPointer()));
    sample->SetDataReference(reference.ObjectPointer());
    return sample;
}

// The same bytes held as a parsed access unit.
RObject<CVideoSample> ParsedSample(const Bytes& bytes, CMpeg4AvcDecoderConfiguration* record) {
    RObject<CByteArray> array(new CByteArray(bytes.data(), int(bytes.size())));
    RObject<CMpeg4AvcDataReference> reference;
    EXPECT_EQ(CMpeg4AvcDataReference::Create(FourCharCode("avc1"), record, array, *&reference), RESULT_OK);
    RObject<CVideoSample> sample(new CVideoSample(0, 1, 0));
    sample->SetDataReference(reference.ObjectPointer());
    return sample;
}

TEST(AvcInput, PlainPrefixedSamplesComeOutAsTheirParsedAccessUnits) {
    const std::vector<std::vector<Bytes>> accessUnits{
        {Aud, Sei, Idr},     {Sps, Pps, Idr},   {Slice}, {Aud, Aud, Slice},
        {Pps, Slice, Slice}, {Sei, Sps, Slice}, {},
    };
    for (int prefixSize : {1, 2, 4})
        for (size_t u = 0; u < accessUnits.size(); ++u)
            for (uint32_t format : {FourCharCode("avc1"), FourCharCode("h264")})
                for (bool parameterSets : {false, true}) {
                    SCOPED_TRACE("prefix " + std::to_string(prefixSize) + ", unit " + std::to_string(u) +
                                 ", " + (format == FourCharCode("h264") ? "h264" : "avc1") +
                                 (parameterSets ? ", parameter sets" : ""));
                    RObject<CMpeg4AvcDecoderConfiguration> record = Record(prefixSize, {Sps}, {Pps});
                    const Bytes bytes = Prefixed(prefixSize, accessUnits[u]);
                    Bytes plain{0xEE}, parsed;
                    ASSERT_EQ(RewriteAvcSample(PlainSample(bytes), FourCharCode("avc1"), record, format,
                                               parameterSets, plain),
                              RESULT_OK);
                    ASSERT_EQ(RewriteAvcSample(ParsedSample(bytes, record), FourCharCode("avc1"), record,
                                               format, parameterSets, parsed),
                              RESULT_OK);
                    EXPECT_EQ(plain, parsed);
                }
}

TEST(AvcInput, AnnexBStartCodesAndParameterSetsInFront) {
    RObject<CMpeg4AvcDecoderConfiguration> record = Record(4, {Sps}, {Pps});
    Bytes out;
    ASSERT_EQ(RewriteAvcSample(PlainSample(Prefixed(4, {Aud, Sei, Idr, Slice})), FourCharCode("avc1"), record,
                               FourCharCode("h264"), true, out),
              RESULT_OK);
    Bytes expected;
    for (const auto& [code, unit] : std::vector<std::pair<Bytes, Bytes>>{{{0, 0, 0, 1}, Sps},
                                                                         {{0, 0, 0, 1}, Pps},
                                                                         {{0, 0, 1}, Sei},
                                                                         {{0, 0, 1}, Idr},
                                                                         {{0, 0, 1}, Slice}}) {
        expected.insert(expected.end(), code.begin(), code.end());
        expected.insert(expected.end(), unit.begin(), unit.end());
    }
    EXPECT_EQ(out, expected);

    // Without the sets the first unit still takes the long start code.
    ASSERT_EQ(RewriteAvcSample(PlainSample(Prefixed(2, {Slice, Slice})), FourCharCode("avc1"),
                               Record(2, {Sps}, {Pps}), FourCharCode("h264"), false, out),
              RESULT_OK);
    Bytes two{0, 0, 0, 1};
    two.insert(two.end(), Slice.begin(), Slice.end());
    two.insert(two.end(), {0, 0, 1});
    two.insert(two.end(), Slice.begin(), Slice.end());
    EXPECT_EQ(out, two);
}

TEST(AvcInput, BadSamplesAndRecordsFailLeavingTheOutputAlone) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::vector<Bytes> spss, ppss;
        uint32_t format;
        int expected;
    };
    const Bytes good = Prefixed(4, {Slice});
    Bytes pastEnd = Prefixed(4, {Slice});
    pastEnd[3] += 1;
    const std::vector<Case> cases{
        {"prefix cut short",
         {0, 0, 0, 6, 0x41, 0, 0, 0, 0, 0x01, 0x00},
         {Sps},
         {Pps},
         FourCharCode("h264"),
         RESULT_END_OF_STREAM},
        {"empty unit", {0, 0, 0, 0, 0x41}, {Sps}, {Pps}, FourCharCode("h264"), RESULT_ARGUMENT_OUT_OF_RANGE},
        {"unit past the end", pastEnd, {Sps}, {Pps}, FourCharCode("avc1"), RESULT_END_OF_STREAM},
        {"record without a PPS", good, {Sps}, {}, FourCharCode("h264"), RESULT_ARGUMENT_OUT_OF_RANGE},
        {"record without an SPS", good, {}, {Pps}, FourCharCode("avc1"), RESULT_ARGUMENT_OUT_OF_RANGE},
        {"empty SPS in the record", good, {{}}, {Pps}, FourCharCode("h264"), RESULT_ARGUMENT_OUT_OF_RANGE},
        {"no such framing", good, {Sps}, {Pps}, FourCharCode("mp4v"), RESULT_NOT_SUPPORTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out{1, 2, 3};
        EXPECT_EQ(RewriteAvcSample(PlainSample(c.bytes), FourCharCode("avc1"), Record(4, c.spss, c.ppss),
                                   c.format, true, out),
                  c.expected);
        EXPECT_EQ(out, (Bytes{1, 2, 3}));
    }
}

} // namespace
