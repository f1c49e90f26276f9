#include "CByteArray.h"
#include "CList.h"
#include "CMemoryStream.h"
#include "Console.h"
#include "Media/Mpeg2/Mpeg2DvbSubtitleStream.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

using Bytes = std::vector<unsigned char>;

RObject<CByteArray> ArrayOf(const Bytes& bytes) {
    return RObject<CByteArray>(new CByteArray(bytes.data(), static_cast<int>(bytes.size())));
}

Bytes BytesOf(CByteArray* array) {
    if (array == nullptr) return {};
    return Bytes(array->GetData(), array->GetData() + array->GetLength());
}

Bytes Written(CMpeg2DvbSubtitleDisplaySet* set) {
    CByteArray* out = nullptr;
    EXPECT_EQ(RESULT_OK, set->Write(out));
    RObject<CByteArray> held(out);
    return BytesOf(out);
}

// Messages of the system log at level 1 for the life of the object.
class LogCapture {
public:
    LogCapture() {
        char pattern[] = "/tmp/kivmedia_dvbXXXXXX";
        folder = mkdtemp(pattern);
        path = folder + "/log.txt";
        file = fopen(path.c_str(), "w");
        Console::GetSystemConsole();
        saved = Console::system;
        console = new Console("net.orvelle.system", 1, file);
        Console::system = console;
    }
    ~LogCapture() {
        Console::system = saved;
        delete console;
        fclose(file);
        unlink(path.c_str());
        rmdir(folder.c_str());
    }
    std::string Text() const {
        fflush(file);
        std::ifstream in(path);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

private:
    std::string folder, path;
    FILE* file = nullptr;
    Console* saved = nullptr;
    Console* console = nullptr;
};

// A page composition (type 0x10, page 1, 2 data bytes), an empty segment of
// an unknown type (0x7F, page 0x0203) and an end-of-display-set segment.
const Bytes kThreeSegments = {0x20, 0x00, 0x0F, 0x10, 0x00, 0x01, 0x00, 0x02, 0x0A, 0x84, 0x0F, 0x7F,
                              0x02, 0x03, 0x00, 0x00, 0x0F, 0x80, 0x00, 0x01, 0x00, 0x00, 0xFF};

} // namespace

TEST(Mpeg2DvbSubtitleDisplaySet, ReadsSegmentsAndWritesTheSameField) {
    RObject<CMpeg2DvbSubtitleDisplaySet> set(new CMpeg2DvbSubtitleDisplaySet());
    ASSERT_EQ(RESULT_OK, set->Read(ArrayOf(kThreeSegments)));
    RObject<CList<CMpeg2DvbSubtitleSegment>> segments(set->GetSegments());
    ASSERT_EQ(3, segments->GetCount());
    RObject<CMpeg2DvbSubtitleSegment> first(segments->Get(0)), empty(segments->Get(1)), end(segments->Get(2));
    EXPECT_EQ(0x10, first->GetSegmentType());
    EXPECT_EQ(1, first->GetPageIdentifier());
    RObject<CByteArray> data(first->GetSegmentData());
    EXPECT_EQ((Bytes{0x0A, 0x84}), BytesOf(data));
    EXPECT_EQ(0x7F, empty->GetSegmentType());
    EXPECT_EQ(0x0203, empty->GetPageIdentifier());
    EXPECT_EQ(nullptr, RObject<CByteArray>(empty->GetSegmentData()).ObjectPointer());
    EXPECT_EQ(0x80, end->GetSegmentType());
    EXPECT_EQ(static_cast<int>(kThreeSegments.size()), set->GetLength());
    EXPECT_EQ(kThreeSegments, Written(set));
}

TEST(Mpeg2DvbSubtitleDisplaySet, EmptyFieldAndStuffingAfterTheMarker) {
    RObject<CMpeg2DvbSubtitleDisplaySet> set(new CMpeg2DvbSubtitleDisplaySet());
    ASSERT_EQ(RESULT_OK, set->Read(ArrayOf({0x20, 0x00, 0xFF})));
    EXPECT_EQ(3, set->GetLength());
    EXPECT_EQ((Bytes{0x20, 0x00, 0xFF}), Written(set));

    Bytes stuffed = kThreeSegments;
    stuffed.insert(stuffed.end(), {0xFF, 0xFF, 0x00, 0x12});
    ASSERT_EQ(RESULT_OK, set->Read(ArrayOf(stuffed)));
    EXPECT_EQ(kThreeSegments, Written(set));
}

TEST(Mpeg2DvbSubtitleDisplaySet, DamagedFieldsFailWithTheirResult) {
    struct Case {
        const char* name;
        Bytes bytes;
        int result;
        int segmentsKept;
    };
    const std::vector<Case> cases = {
        {"empty payload", {}, RESULT_END_OF_STREAM, 0},
        {"other data identifier", {0x21, 0x00, 0xFF}, RESULT_NOT_SUPPORTED, 0},
        {"other stream id", {0x20, 0x01, 0xFF}, RESULT_NOT_SUPPORTED, 0},
        {"no end marker", {0x20, 0x00, 0x0F, 0x80, 0x00, 0x01, 0x00, 0x00}, RESULT_END_OF_STREAM, 1},
        {"zero instead of the marker",
         {0x20, 0x00, 0x0F, 0x80, 0x00, 0x01, 0x00, 0x00, 0x00},
         RESULT_FORMAT_ERROR,
         1},
        {"length past the end",
         {0x20, 0x00, 0x0F, 0x10, 0x00, 0x01, 0xFF, 0xF0, 0x01, 0x02, 0xFF},
         RESULT_END_OF_STREAM,
         0},
        {"header cut short", {0x20, 0x00, 0x0F, 0x10, 0x00}, RESULT_END_OF_STREAM, 0},
        {"segment after a good one cut",
         {0x20, 0x00, 0x0F, 0x80, 0x00, 0x01, 0x00, 0x00, 0x0F, 0x13, 0x00, 0x01, 0x00, 0x05, 0x01},
         RESULT_END_OF_STREAM,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CMpeg2DvbSubtitleDisplaySet> set(new CMpeg2DvbSubtitleDisplaySet());
        EXPECT_EQ(c.result, set->Read(ArrayOf(c.bytes)));
        RObject<CList<CMpeg2DvbSubtitleSegment>> segments(set->GetSegments());
        EXPECT_EQ(c.segmentsKept, segments->GetCount());
    }
}

TEST(Mpeg2DvbSubtitleDisplaySet, RefusedIdentifiersAreLogged) {
    LogCapture log;
    RObject<CMpeg2DvbSubtitleDisplaySet> set(new CMpeg2DvbSubtitleDisplaySet());
    EXPECT_EQ(RESULT_NOT_SUPPORTED, set->Read(ArrayOf({0x20, 0x01, 0xFF})));
    EXPECT_EQ(RESULT_NOT_SUPPORTED, set->Read(ArrayOf({0x10, 0x00, 0xFF})));
    const std::string text = log.Text();
    EXPECT_NE(std::string::npos,
              text.find("CMpeg2DvbSubtitleDisplaySet::Read: unsupported stream_identifier: 0x01"))
        << text;
    EXPECT_NE(std::string::npos,
              text.find("CMpeg2DvbSubtitleDisplaySet::Read: unsupported data_identifier: 0x10"))
        << text;
}

TEST(Mpeg2DvbSubtitleStream, EachPacketBecomesOneTimedSampleAndPacketsComeBack) {
    RObject<CMpeg2DvbSubtitleStream> stream(new CMpeg2DvbSubtitleStream());
    EXPECT_EQ(0xBD, stream->GetStreamIdentifier());
    const Bytes second = {0x20, 0x00, 0x0F, 0x80, 0x00, 0x02, 0x00, 0x00, 0xFF};
    for (int i = 0; i < 2; ++i) {
        RObject<CMpeg2ElementaryPacket> packet(new CMpeg2ElementaryPacket(0xBD));
        packet->SetPayload(ArrayOf(i == 0 ? kThreeSegments : second));
        packet->SetPresentationTimestamp(90000 + i * 4500);
        packet->SetPosition(188 * (10 + i));
        ASSERT_EQ(RESULT_OK, stream->AssemblePacket(packet));
    }
    ASSERT_EQ(RESULT_OK, stream->AssemblePacket(nullptr));

    std::vector<RObject<CMpeg2DvbSubtitleSample>> samples;
    stream->ResetSamples();
    while (stream->NextSample()) {
        RObject<CMpeg2MediaSample> sample(stream->GetSample());
        if (sample == nullptr) break;
        ASSERT_EQ(FourCharCode("dvbs"), sample->GetType());
        samples.emplace_back(static_cast<CMpeg2DvbSubtitleSample*>(sample.SafeAcquire()));
    }
    ASSERT_EQ(2u, samples.size());
    EXPECT_EQ(90000, samples[0]->GetPresentationTimestamp());
    EXPECT_EQ(94500, samples[1]->GetPresentationTimestamp());
    EXPECT_EQ(188 * 10, samples[0]->GetPosition());
    EXPECT_EQ(188 * 11, samples[1]->GetPosition());
    EXPECT_EQ(static_cast<int>(kThreeSegments.size()), samples[0]->GetLength());

    // Back into packets: the payload is the display set's bytes, aligned and timed.
    RObject<CMpeg2DvbSubtitleStream> writer(new CMpeg2DvbSubtitleStream());
    for (auto& sample : samples)
        ASSERT_EQ(RESULT_OK, writer->FragmentSample(sample));
    writer->ResetPackets();
    std::vector<Bytes> payloads;
    while (writer->NextPacket()) {
        RObject<CMpeg2ElementaryPacket> packet(writer->GetPacket());
        ASSERT_NE(nullptr, packet.ObjectPointer());
        EXPECT_EQ(0xBD, packet->GetStreamIdentifier());
        EXPECT_TRUE(packet->GetDataAlignmentIndicator());
        EXPECT_EQ(90000 + static_cast<long long>(payloads.size()) * 4500, packet->GetPresentationTimestamp());
        RObject<CByteArray> payload(packet->GetPayload());
        payloads.push_back(BytesOf(payload));
    }
    ASSERT_EQ(2u, payloads.size());
    EXPECT_EQ(kThreeSegments, payloads[0]);
    EXPECT_EQ(second, payloads[1]);
}

TEST(Mpeg2DvbSubtitleStream, DamagedPacketFailsOnceAndTheStreamGoesOn) {
    RObject<CMpeg2DvbSubtitleStream> stream(new CMpeg2DvbSubtitleStream());
    const Bytes bad = {0x20, 0x00, 0x0F, 0x80, 0x00, 0x01, 0x00, 0x00, 0x33};
    RObject<CMpeg2ElementaryPacket> good1(new CMpeg2ElementaryPacket(0xBD)),
        broken(new CMpeg2ElementaryPacket(0xBD)), good2(new CMpeg2ElementaryPacket(0xBD));
    good1->SetPayload(ArrayOf(kThreeSegments));
    broken->SetPayload(ArrayOf(bad));
    good2->SetPayload(ArrayOf(kThreeSegments));
    ASSERT_EQ(RESULT_OK, stream->AssemblePacket(good1));
    EXPECT_EQ(RESULT_FORMAT_ERROR, stream->AssemblePacket(broken));
    ASSERT_EQ(RESULT_OK, stream->AssemblePacket(good2));
    int count = 0;
    stream->ResetSamples();
    while (stream->NextSample()) {
        RObject<CMpeg2MediaSample> sample(stream->GetSample());
        if (sample != nullptr) ++count;
    }
    EXPECT_EQ(2, count);
}

TEST(Mpeg2DvbSubtitleSample, StreamFormsCarryTheDisplaySet) {
    RObject<CMpeg2DvbSubtitleSample> sample(new CMpeg2DvbSubtitleSample());
    EXPECT_EQ(0, sample->GetLength());
    ASSERT_EQ(RESULT_OK, sample->Read(ArrayOf(kThreeSegments).ObjectPointer()));
    RObject<CMpeg2DvbSubtitleDisplaySet> set(sample->GetDisplaySet());
    ASSERT_NE(nullptr, set.ObjectPointer());
    EXPECT_EQ(static_cast<int>(kThreeSegments.size()), sample->GetLength());
    RObject<CMemoryStream> out(new CMemoryStream());
    ASSERT_EQ(RESULT_OK, sample->Write(static_cast<CStream*>(out.ObjectPointer())));
    EXPECT_EQ(kThreeSegments, Bytes(out->GetData(), out->GetData() + out->GetLength()));
    EXPECT_EQ(RESULT_FORMAT_ERROR,
              sample->Read(ArrayOf({0x20, 0x00, 0x0F, 0x80, 0x00, 0x01, 0x00, 0x00, 0x01}).ObjectPointer()));
}
