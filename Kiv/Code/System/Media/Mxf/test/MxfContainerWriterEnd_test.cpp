// The end of an MXF recording: the last flush and close of every file the
// container writers write decide whether EndIndex reports a finished file.
#include "CMemoryStream.h"
#include "CString.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Mxf/CMxfAs02ContainerWriter.h"
#include "Media/Mxf/CMxfOp1aContainerWriter.h"
#include "Media/Mxf/CMxfOpAtomContainerWriter.h"
#include "MxfWriterTestSupport.h"
#include "ObjectReferences.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;
using namespace MxfWriterTest;
using MediaTest::TempFolder;

namespace {

enum class Fails { Nothing, Flush, Close };

// A file in memory whose last steps fail as they do on a full disk or a
// device that went away: the write-back of what is buffered, or the close.
class CFinishingStream : public CMemoryStream {
public:
    explicit CFinishingStream(Fails fails) : fails(fails) {}
    int Flush() override {
        ++flushes;
        return fails == Fails::Flush ? RESULT_IO_ERROR : RESULT_OK;
    }
    int Close() override {
        ++closes;
        return fails == Fails::Close ? RESULT_IO_ERROR : RESULT_OK;
    }
    int flushes = 0;
    int closes = 0;

private:
    Fails fails;
};

// Every file a writer opens is a new finishing stream, kept for the test.
class CFinishingContext : public CContainerContext {
public:
    explicit CFinishingContext(Fails fails) : CContainerContext(Stream), fails(fails) {}
    ~CFinishingContext() override {
        for (CFinishingStream* s : streams)
            s->Release();
    }
    CString* GetCurrentFilePath() override { return nullptr; }
    int AddFilePath(const CString*) override { return RESULT_ERROR; }
    int OpenStream(CContainerReader*, const CString*, CStream*&) override { return RESULT_NOT_SUPPORTED; }
    int OpenStream(CContainerWriter*, const CString* name, CStream*& stream) override {
        auto* made = new CFinishingStream(fails);
        streams.push_back(AddReference(made));
        AddFileName(name);
        stream = made;
        return RESULT_OK;
    }
    std::vector<CFinishingStream*> streams;

private:
    Fails fails;
};

} // namespace

TEST(MxfContainerWriterEnd, AFinalFlushOrCloseThatFailsIsTheResultOfEveryWriter) {
    TempFolder folder("mxfend");
    const std::vector<Mpeg2Picture> pictures = Encode(folder, kD10, 3);
    ASSERT_EQ(pictures.size(), 3u);
    const struct Writer {
        const char* what;
        std::function<CContainerWriter*()> make;
        bool samplesQueued; // written by a thread of the writer's own
    } writers[] = {
        {"OP1a", [] { return new CMxfOp1aContainerWriter(); }, true},
        {"OP-Atom", [] { return new CMxfOpAtomContainerWriter(); }, false},
        {"AS-02", [] { return new CMxfAs02ContainerWriter(); }, false},
    };
    const struct Case {
        Fails fails;
        int result;
    } cases[] = {
        {Fails::Nothing, RESULT_OK},
        {Fails::Flush, RESULT_IO_ERROR},
        {Fails::Close, RESULT_IO_ERROR},
    };
    for (const Writer& w : writers) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(w.what) + " fails at " + std::to_string(static_cast<int>(c.fails)));
            RObject<CContainerWriter> writer(w.make());
            RObject<CFinishingContext> context(new CFinishingContext(c.fails));
            ASSERT_EQ(writer->SetContext(context), 0);
            RObject<CString> name(new CString("clip"));
            writer->SetName(name);
            ASSERT_EQ(writer->AddVideoMedia(Video("mx5p", 720, 608, 25, 1, 2)), 0);
            ASSERT_EQ(writer->BeginIndex(), 0);
            if (w.samplesQueued) {
                Feed(writer, pictures, 0, 1920, nullptr);
            } else {
                for (const Mpeg2Picture& p : pictures)
                    ASSERT_EQ(writer->WriteVideoSample(0, Picture(p.bytes, 0)), 0);
            }
            EXPECT_EQ(writer->EndIndex(), c.result);
            // The first file's end is where the failure shows; it was tried in full.
            ASSERT_FALSE(context->streams.empty());
            CFinishingStream* first = context->streams[0];
            EXPECT_GT(first->GetLength(), 0);
            EXPECT_GE(first->flushes, 1);
            EXPECT_GE(first->closes, 1);
        }
    }
}
