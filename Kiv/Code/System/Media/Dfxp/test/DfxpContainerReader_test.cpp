#include "Media/Dfxp/CDfxpContainerReader.h"
#include "Media/Ttml/TtmlContainerReader.h"

#include "CByteArray.h"
#include "CMemoryStream.h"
#include "CString.h"
#include "MediaTestFiles.h"
#include "Media/CLockedDataReference.h"
#include "Media/CSubtitleProperties.h"
#include "Media/CSubtitleSample.h"
#include "Media/Container/CContainerContext.h"
#include "Media/PropertyKeys.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace dfxp_container_test {

const std::string Head =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<tt xmlns=\"http://www.w3.org/ns/ttml\" xmlns:ttp=\"http://www.w3.org/ns/ttml#parameter\"";

// Paragraphs in two divisions, the last one ending at frame 3700 at 30 frames per second.
const std::string Spans3700 = Head + "><head/><body>"
                                     "<div><p begin=\"00:00:01:00\" end=\"00:00:03:00\">first</p>"
                                     "<p begin=\"00:00:59:00\" end=\"00:01:01:00\">across</p></div>"
                                     "<div><p begin=\"00:02:00:00\" end=\"00:02:03:10\">last</p></div>"
                                     "</body></tt>";

class DfxpContainerTest : public ::testing::Test {
protected:
    MediaTest::TempFolder folder{"dfxp"};

    RObject<CDfxpContainerReader> Open(const std::string& text, const std::string& name = "captions.dfxp") {
        const std::string path = folder.Path(name);
        MediaTest::WriteFile(path, std::vector<unsigned char>(text.begin(), text.end()));
        return OpenPath(path);
    }

    static RObject<CDfxpContainerReader> OpenPath(const std::string& path) {
        RObject<CDfxpContainerReader> reader(new CDfxpContainerReader());
        RObject<CString> name(new CString(path.c_str()));
        RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(name));
        EXPECT_EQ(reader->SetContext(context), 0);
        return reader;
    }

    static void SetInt(CContainerReader* reader, const char* key, int32_t value) {
        ASSERT_GE(reader->SetProperty(key, 4, reinterpret_cast<const unsigned char*>(&value)), 0);
    }

    struct Taken {
        int duration;
        std::string text;
    };

    // Every sample up to the end of the medium.
    static std::vector<Taken> ReadAll(CContainerReader* reader) {
        std::vector<Taken> taken;
        for (int guard = 0; guard < 10000; guard++) {
            RObject<CSubtitleSample> sample;
            EXPECT_EQ(reader->ReadSubtitleSample(0, *&sample), 0);
            if (sample == nullptr) return taken;
            // The text is read as any consumer reads it: through a lock, which makes the bytes.
            RObject<CLockedDataReference> locked(sample->GetLockedDataReference());
            EXPECT_NE(locked, nullptr);
            std::string text;
            if (locked != nullptr && locked->GetData() != nullptr)
                text.assign(reinterpret_cast<const char*>(locked->GetData()),
                            static_cast<size_t>(locked->GetLength()));
            taken.push_back({sample->GetDuration(), text});
        }
        ADD_FAILURE() << "the medium never ended";
        return taken;
    }
};

TEST_F(DfxpContainerTest, CutsTheDocumentIntoSixtySecondFragments) {
    RObject<CDfxpContainerReader> reader(Open(Spans3700));
    EXPECT_EQ(reader->GetSubtitleProperties(0), nullptr);
    ASSERT_EQ(reader->BeginIndex(), 0);
    EXPECT_EQ(reader->GetSubtitleMediaCount(), 1);
    EXPECT_EQ(reader->GetVideoMediaCount(), 0);
    EXPECT_EQ(reader->GetAudioMediaCount(), 0);
    EXPECT_TRUE(reader->IsSubtitleReady(0));
    EXPECT_TRUE(reader->WaitForMedia(0));
    EXPECT_EQ(reader->GetSubtitleProperties(1), nullptr);
    RObject<CSubtitleProperties> properties(reader->GetSubtitleProperties(0));
    ASSERT_NE(properties, nullptr);
    EXPECT_EQ(properties->GetTimeScale(), 30000);
    EXPECT_EQ(properties->GetFormat(), FourCharCode("dfxp"));
    EXPECT_EQ(properties->GetDuration(), 3700LL * 1000);
    int32_t fragment = 0;
    EXPECT_EQ(properties->GetProperty(ContainerReaderProperty::DfxpFragmentDuration, 4,
                                      reinterpret_cast<unsigned char*>(&fragment)),
              4);
    EXPECT_EQ(fragment, 60);

    const std::vector<Taken> samples = ReadAll(reader);
    ASSERT_EQ(samples.size(), 3u);
    EXPECT_EQ(samples[0].duration, 1800000);
    EXPECT_EQ(samples[1].duration, 1800000);
    EXPECT_EQ(samples[2].duration, 100000);
    EXPECT_NE(samples[0].text.find("<p end=\"00:00:03:00\" begin=\"00:00:01:00\">first</p>"),
              std::string::npos)
        << samples[0].text;
    EXPECT_NE(samples[0].text.find("<p end=\"00:01:00:00\" begin=\"00:00:59:00\">across</p>"),
              std::string::npos)
        << samples[0].text;
    EXPECT_NE(samples[1].text.find("<p end=\"00:00:01:00\" begin=\"00:00:00:00\">across</p>"),
              std::string::npos)
        << samples[1].text;
    EXPECT_EQ(samples[1].text.find("last"), std::string::npos) << samples[1].text;
    EXPECT_NE(samples[2].text.find("<p end=\"00:00:03:10\" begin=\"00:00:00:00\">last</p>"),
              std::string::npos)
        << samples[2].text;
    // Stays at the end.
    RObject<CSubtitleSample> after;
    EXPECT_EQ(reader->ReadSubtitleSample(0, *&after), 0);
    EXPECT_EQ(after, nullptr);

    // Indexing again starts from the first fragment; the properties outlive the index.
    EXPECT_EQ(reader->EndIndex(), 0);
    RObject<CSubtitleProperties> kept(reader->GetSubtitleProperties(0));
    EXPECT_NE(kept, nullptr);
    RObject<CSubtitleSample> none;
    EXPECT_EQ(reader->ReadSubtitleSample(0, *&none), 0);
    EXPECT_EQ(none, nullptr);
    ASSERT_EQ(reader->BeginIndex(), 0);
    EXPECT_EQ(ReadAll(reader).size(), 3u);
}

TEST_F(DfxpContainerTest, PropertiesSetTheRateDropFrameAndFragmentLength) {
    {
        RObject<CDfxpContainerReader> reader(Open(Spans3700));
        SetInt(reader, ContainerReaderProperty::DfxpFragmentDuration, 10);
        ASSERT_EQ(reader->BeginIndex(), 0);
        const std::vector<Taken> samples = ReadAll(reader);
        ASSERT_EQ(samples.size(), 13u);
        for (size_t i = 0; i + 1 < samples.size(); i++)
            EXPECT_EQ(samples[i].duration, 300000) << i;
        EXPECT_EQ(samples.back().duration, 100000);
    }
    {
        // 30000/1001: slice ends do not drift (1798, 3596, ...).
        RObject<CDfxpContainerReader> reader(Open(Spans3700));
        SetInt(reader, ContainerReaderProperty::DfxpFrameDuration, 1001);
        const unsigned char drop = 1;
        ASSERT_GE(reader->SetProperty(ContainerReaderProperty::DfxpDropFrame, 1, &drop), 0);
        ASSERT_EQ(reader->BeginIndex(), 0);
        RObject<CSubtitleProperties> properties(reader->GetSubtitleProperties(0));
        EXPECT_EQ(properties->GetDuration(), 3700LL * 1001);
        const std::vector<Taken> samples = ReadAll(reader);
        ASSERT_EQ(samples.size(), 3u);
        EXPECT_EQ(samples[0].duration, 1798 * 1001);
        EXPECT_EQ(samples[1].duration, (3596 - 1798) * 1001);
        EXPECT_EQ(samples[2].duration, (3700 - 3596) * 1001);
        EXPECT_NE(samples[0].text.find("<p end=\"00:00:03;00\" begin=\"00:00:01;00\">first</p>"),
                  std::string::npos)
            << samples[0].text;
    }
    {
        // The document's own frame rate wins over the properties.
        RObject<CDfxpContainerReader> reader(
            Open(Head + " ttp:frameRate=\"25\"><body><div><p begin=\"00:00:01:00\" end=\"00:01:30:00\">x</p>"
                        "</div></body></tt>"));
        SetInt(reader, ContainerReaderProperty::DfxpTimeScale, 50);
        ASSERT_EQ(reader->BeginIndex(), 0);
        RObject<CSubtitleProperties> properties(reader->GetSubtitleProperties(0));
        EXPECT_EQ(properties->GetTimeScale(), 25);
        EXPECT_EQ(properties->GetDuration(), 90 * 25);
        const std::vector<Taken> samples = ReadAll(reader);
        ASSERT_EQ(samples.size(), 2u);
        EXPECT_EQ(samples[0].duration, 1500);
        EXPECT_EQ(samples[1].duration, 750);
    }
    {
        // A negative fragment length would never reach the end: the default holds.
        RObject<CDfxpContainerReader> reader(Open(Spans3700));
        SetInt(reader, ContainerReaderProperty::DfxpFragmentDuration, -5);
        ASSERT_EQ(reader->BeginIndex(), 0);
        EXPECT_EQ(ReadAll(reader).size(), 3u);
    }
}

TEST_F(DfxpContainerTest, RefusesWhatItCannotRead) {
    struct Case {
        const char* name;
        std::string text;
        int32_t timeScale;
        int32_t frameDuration;
        int result;
    };
    const Case cases[] = {
        {"broken XML", Head + "><body><div><p begin=\"00:00:01:00\">x</div></body></tt>", 30000, 1000,
         RESULT_FORMAT_ERROR},
        {"not XML", "WEBVTT\n\n00:01.000 --> 00:02.000\nhello\n", 30000, 1000, RESULT_FORMAT_ERROR},
        {"no body", Head + "><head/></tt>", 30000, 1000, RESULT_FORMAT_ERROR},
        {"no time scale", Spans3700, 0, 1000, RESULT_ARGUMENT_OUT_OF_RANGE},
        {"no frame duration", Spans3700, 30000, 0, RESULT_ARGUMENT_OUT_OF_RANGE},
        {"negative frame duration", Spans3700, 30000, -1001, RESULT_ARGUMENT_OUT_OF_RANGE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CDfxpContainerReader> reader(Open(c.text));
        SetInt(reader, ContainerReaderProperty::DfxpTimeScale, c.timeScale);
        SetInt(reader, ContainerReaderProperty::DfxpFrameDuration, c.frameDuration);
        EXPECT_EQ(reader->BeginIndex(), c.result);
        EXPECT_EQ(reader->GetSubtitleProperties(0), nullptr);
        RObject<CSubtitleSample> sample;
        EXPECT_EQ(reader->ReadSubtitleSample(0, *&sample), 0);
        EXPECT_EQ(sample, nullptr);
        EXPECT_EQ(reader->EndIndex(), 0);
    }
    RObject<CDfxpContainerReader> missing(OpenPath(folder.Path("absent.dfxp")));
    EXPECT_EQ(missing->BeginIndex(), RESULT_FORMAT_ERROR);
    RObject<CDfxpContainerReader> unplaced(new CDfxpContainerReader());
    EXPECT_EQ(unplaced->BeginIndex(), RESULT_BAD_ORDER_ERROR);

    // A body without divisions has no length: no sample at all.
    RObject<CDfxpContainerReader> empty(Open(Head + "><body><p begin=\"00:00:01:00\">x</p></body></tt>"));
    ASSERT_EQ(empty->BeginIndex(), 0);
    EXPECT_TRUE(ReadAll(empty).empty());
}

TEST_F(DfxpContainerTest, ClaimsATimedTextRootBelowTheTimedTextReaderAndIsMadeByItsCode) {
    ASSERT_GE(ContainerReaderInventory::AddDfxpContainerReader("Dfxp Container Reader"), 0);
    RObject<CMemoryStream> stream(new CMemoryStream());
    stream->Write(reinterpret_cast<const unsigned char*>(Spans3700.data()),
                  static_cast<int>(Spans3700.size()));
    stream->Seek(0, CStream::Begin);
    // Chosen where it is the only reader of the kind; where the timed-text reader is registered
    // too, that one wins (its samples have a converter that draws them).
    CDfxpContainerReader probe;
    EXPECT_EQ(probe.Validate(stream), 64);
    stream->Seek(0, CStream::Begin);
    RObject<CTtmlContainerReader> timedText(new CTtmlContainerReader());
    EXPECT_EQ(timedText->Validate(stream), 128);
    for (const char* other : {"WEBVTT\n\n", "<?xml version=\"1.0\"?><html/>", ""}) {
        RObject<CMemoryStream> text(new CMemoryStream());
        text->Write(reinterpret_cast<const unsigned char*>(other), static_cast<int>(std::strlen(other)));
        text->Seek(0, CStream::Begin);
        EXPECT_EQ(probe.Validate(text), 0) << other;
    }

    const std::string path = folder.Path("made.dfxp");
    MediaTest::WriteFile(path, std::vector<unsigned char>(Spans3700.begin(), Spans3700.end()));
    RObject<CString> name(new CString(path.c_str()));
    RObject<CContainerReader> reader(CContainerReader::Create(name, CDfxpContainerReader::ComponentID));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->GetType(), FourCharCode("dfxp"));
    ASSERT_EQ(reader->BeginIndex(), 0);
    EXPECT_EQ(ReadAll(reader).size(), 3u);
}

TEST_F(DfxpContainerTest, ReadsTimedTextWrittenByFfmpeg) {
    const std::string srt = "1\n00:00:01,000 --> 00:00:03,500\nHello <i>there</i>\n\n"
                            "2\n00:01:05,000 --> 00:01:08,250\nSecond line\nand more\n";
    MediaTest::WriteFile(folder.Path("in.srt"), std::vector<unsigned char>(srt.begin(), srt.end()));
    MediaTest::RunCommand("ffmpeg -hide_banner -loglevel error -y -i '" + folder.Path("in.srt") +
                          "' -f ttml '" + folder.Path("peer.ttml") + "'");
    RObject<CDfxpContainerReader> reader(OpenPath(folder.Path("peer.ttml")));
    ASSERT_EQ(reader->BeginIndex(), 0);
    RObject<CSubtitleProperties> properties(reader->GetSubtitleProperties(0));
    // 68.25 s at 30 frames per second ends at frame 2047.
    EXPECT_EQ(properties->GetDuration(), 2047LL * 1000);
    const std::vector<Taken> samples = ReadAll(reader);
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(samples[0].duration, 1800000);
    EXPECT_EQ(samples[1].duration, 247000);
    const std::string& first = samples[0].text;
    EXPECT_NE(
        first.find(
            "<p end=\"00:00:03:15\" begin=\"00:00:01:00\"><span region=\"Default\">Hello there</span></p>"),
        std::string::npos)
        << first;
    EXPECT_EQ(first.find("Second"), std::string::npos) << first;
    // The root keeps its prefixed attributes and the head its region as written.
    EXPECT_NE(first.find("ttp:cellResolution=\"384 288\""), std::string::npos) << first;
    EXPECT_NE(first.find("xml:lang=\"\""), std::string::npos) << first;
    EXPECT_NE(first.find("<region xml:id=\"Default\" tts:origin=\"3% 0%\""), std::string::npos) << first;
    const std::string& second = samples[1].text;
    EXPECT_NE(
        second.find("<p end=\"00:00:08:07\" begin=\"00:00:05:00\"><span region=\"Default\">Second line<br/>"
                    "and more</span></p>"),
        std::string::npos)
        << second;
    EXPECT_EQ(second.find("Hello"), std::string::npos) << second;
}

} // namespace dfxp_container_test
