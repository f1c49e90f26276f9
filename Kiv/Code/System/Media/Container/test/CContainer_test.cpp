#include "Media/Container/CContainer.h"

#include "CBufferedStream.h"
#include "CByteArray.h"
#include "CFileDescriptorStream.h"
#include "CMemoryStream.h"
#include "CString.h"
#include "ExternalStream.h"
#include "Media/CBufferDataReference.h"
#include "Media/CContainerDataReference.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Container/CContainerMedia.h"
#include "Media/Container/ContainerFormat.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

class Folder {
public:
    Folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "container-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "no temporary folder";
        path = pattern;
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

// A reader whose tracks are plain queues and whose bytes come from its stream.
class QueueReader : public CContainerReader {
public:
    explicit QueueReader(int tracks) : CContainerReader(FourCharCode("mp4 ")) {
        for (int i = 0; i < tracks; i++)
            media.push_back(new CContainerMediaReader(this));
    }
    ~QueueReader() override {
        for (auto* track : media)
            track->Release();
        ReleaseReference(stream);
    }
    int BeginIndex() override {
        for (auto* track : media)
            track->BeginIndex();
        return OpenStream(stream);
    }
    int EndIndex() override {
        SetReady(false);
        for (auto* track : media)
            track->EndIndex();
        return 0;
    }
    int GetVideoMediaCount() override { return static_cast<int>(media.size()); }
    bool IsVideoReady(int index) override { return media[static_cast<size_t>(index)]->IsReady(); }
    using CContainerReader::ReadVideoData;
    int ReadVideoData(int, CContainerDataReference* reference, CMemoryDataReference*& out) override {
        return ReadData(stream, reference, out);
    }
    std::vector<CContainerMediaReader*> media;
    CStream* stream = nullptr;
};

class ClipWriter : public CContainerWriter {
public:
    ClipWriter() : CContainerWriter(FourCharCode("mp4 ")) {}
    const char* GetDefaultExtension() override { return "mp4"; }
    int BeginIndex() override { return 0; }
    int EndIndex() override { return 0; }
};

CVideoSample* NewSample() {
    return new CVideoSample(0, 1, 0);
}

} // namespace

TEST(ContainerBases, PropertiesAndFormatNames) {
    auto* reader = new QueueReader(0);
    int value = 0;
    EXPECT_EQ(reader->GetProperty("queue_size", 4, reinterpret_cast<unsigned char*>(&value)), 0);
    EXPECT_EQ(value, 256);
    EXPECT_EQ(reader->GetProperty("cache_size", 4, reinterpret_cast<unsigned char*>(&value)), 0);
    EXPECT_EQ(value, 16384);
    int64_t wide = 0;
    EXPECT_EQ(reader->GetProperty("queue_size", 8, reinterpret_cast<unsigned char*>(&wide)), RESULT_ERROR);
    EXPECT_EQ(reader->SetProperty("read_timeout", 8, reinterpret_cast<unsigned char*>(&wide)), RESULT_ERROR);
    value = 2500;
    EXPECT_EQ(reader->SetProperty("read_timeout", 4, reinterpret_cast<unsigned char*>(&value)), 0);
    EXPECT_EQ(reader->GetReadTimeout(), 2500);
    const unsigned char other[3] = {1, 2, 3};
    EXPECT_GE(reader->SetProperty("mpeg4.other", 3, other), 0);
    unsigned char back[3] = {};
    EXPECT_EQ(reader->GetProperty("mpeg4.other", 3, back), 3);
    EXPECT_STREQ(reader->GetFormatName(), "MPEG-4 File Format");
    EXPECT_EQ(ContainerFormat::GetName(FourCharCode("img ")), nullptr);
    EXPECT_EQ(reader->SetContext(nullptr), RESULT_ARGUMENT_NULL);
    CStream* nothing = nullptr;
    EXPECT_EQ(reader->OpenStream(nothing), RESULT_BAD_ORDER_ERROR);
    auto* empty = new CContainerDirectoryContext("");
    reader->SetContext(empty);
    EXPECT_EQ(reader->OpenStream(nothing), RESULT_BAD_ORDER_ERROR);
    empty->Release();
    EXPECT_EQ(CContainerAnalyzer::Create(reader, FourCharCode("xxxx")), nullptr);
    reader->Release();
}

TEST(ContainerBases, QueuesBlockUntilTakenOrNotReady) {
    auto* reader = new QueueReader(1);
    reader->SetQueueSize(100);
    reader->media[0]->BeginIndex();
    for (int i = 0; i < 128; i++) {
        CVideoSample* sample = NewSample();
        ASSERT_EQ(reader->media[0]->AddSample(sample), 0) << i;
        sample->Release();
    }
    // The 129th waits for room; taking one sample lets it in.
    std::atomic<int> result{1};
    std::thread producer([&] {
        CVideoSample* sample = NewSample();
        result = reader->media[0]->AddSample(sample);
        sample->Release();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(result.load(), 1);
    CMediaSample* taken = nullptr;
    EXPECT_EQ(reader->media[0]->GetSample(taken), 0);
    ASSERT_NE(taken, nullptr);
    taken->Release();
    producer.join();
    EXPECT_EQ(result.load(), 0);
    // Full again: a waiting producer fails once the container is not ready.
    std::thread second([&] {
        CVideoSample* sample = NewSample();
        result = reader->media[0]->AddSample(sample);
        sample->Release();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    reader->SetReady(false);
    second.join();
    EXPECT_EQ(result.load(), RESULT_ERROR);
    reader->Release();

    // A consumer waiting on an empty queue gets no sample when the container stops.
    auto* idle = new QueueReader(1);
    idle->media[0]->BeginIndex();
    EXPECT_FALSE(idle->WaitForMedia(0));
    std::atomic<bool> done{false};
    CMediaSample* got = reinterpret_cast<CMediaSample*>(1);
    std::thread consumer([&] {
        idle->media[0]->GetSample(got);
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(done.load());
    idle->SetReady(false);
    consumer.join();
    EXPECT_EQ(got, nullptr);
    EXPECT_TRUE(idle->WaitForMedia(0));
    idle->Release();

    // The end marker closes the track for good.
    auto* ending = new QueueReader(1);
    ending->media[0]->BeginIndex();
    CVideoSample* sample = NewSample();
    ending->media[0]->AddSample(sample);
    ending->media[0]->AddSample(nullptr);
    CMediaSample* first = nullptr;
    ending->media[0]->GetSample(first);
    EXPECT_EQ(first, sample);
    first->Release();
    CMediaSample* end = reinterpret_cast<CMediaSample*>(1);
    EXPECT_EQ(ending->media[0]->GetSample(end), 0);
    EXPECT_EQ(end, nullptr);
    EXPECT_EQ(ending->media[0]->GetSample(end), 0);
    EXPECT_EQ(end, nullptr);
    EXPECT_EQ(ending->media[0]->AddSample(sample), RESULT_ERROR);
    sample->Release();
    ending->Release();

    // No tracks: the whole wait passes and the answer is false.
    auto* none = new QueueReader(0);
    EXPECT_FALSE(none->WaitForMedia(10));
    none->Release();
}

TEST(ContainerBases, SampleBytesAreLoadedFromTheFile) {
    const unsigned char file[8] = {10, 11, 12, 13, 14, 15, 16, 17};
    CMemoryStream* stream = new CMemoryStream();
    stream->Write(file, 8);
    auto* context = new CContainerStreamContext(stream);
    // A reader opens the first file its context lists.
    CString* listed = new CString("clip.mp4");
    context->AddFileName(listed);
    listed->Release();
    auto* reader = new QueueReader(1);
    reader->SetContext(context);
    ASSERT_GE(reader->BeginIndex(), 0);
    EXPECT_EQ(reader->stream, stream);

    CVideoSample* sample = NewSample();
    auto* where = new CContainerDataReference(3, 4);
    sample->SetDataReference(where);
    where->Release();
    ASSERT_EQ(reader->ReadVideoData(0, sample), 0);
    CMediaSampleDataReference* loaded = sample->GetDataReference();
    ASSERT_NE(loaded, nullptr);
    EXPECT_NE(loaded->GetType(), FourCharCode("cdr "));
    EXPECT_EQ(loaded->GetLength(), 4);
    // Already in memory: nothing changes.
    EXPECT_EQ(reader->ReadVideoData(0, sample), 0);
    CMediaSampleDataReference* again = sample->GetDataReference();
    EXPECT_EQ(again, loaded);
    again->Release();
    loaded->Release();
    sample->Release();

    // Bytes past the end of the file are an error, never left unset and handed out.
    for (const auto& [position, length] : {std::pair<int64_t, int>{6, 4}, {8, 1}, {100, 2}}) {
        CContainerDataReference beyond(position, length);
        CMemoryDataReference* out = reinterpret_cast<CMemoryDataReference*>(&beyond);
        EXPECT_LT(reader->ReadVideoData(0, &beyond, out), 0) << position << "+" << length;
        EXPECT_EQ(out, nullptr);
        CByteArray* bytes = nullptr;
        EXPECT_LT(CContainerReader::ReadData(stream, &beyond, bytes), 0);
        ReleaseReference(bytes);
    }
    reader->EndIndex();
    reader->Release();
    context->Release();
    stream->Release();
}

TEST(ContainerContexts, DirectoryContextsOpenAndList) {
    CString* path = new CString("/media/clip.mov");
    CContainerDirectoryContext* context = CContainerDirectoryContext::Create(path);
    ASSERT_NE(context, nullptr);
    EXPECT_TRUE(context->MoveNextFile());
    CString* full = context->GetCurrentFilePath();
    EXPECT_STREQ(full->GetChars(), "/media/clip.mov");
    full->Release();
    context->Release();
    path->Release();
    CString* empty = new CString("");
    EXPECT_EQ(CContainerDirectoryContext::Create(empty), nullptr);
    empty->Release();

    Folder folder;
    std::ofstream(folder.path + "/clip.mov") << "0123456789";
    auto* directory = new CContainerDirectoryContext(folder.path.c_str());
    auto* reader = new QueueReader(0);
    CString* name = new CString("clip.mov");
    CStream* stream = nullptr;
    reader->SetCacheSize(0);
    ASSERT_EQ(directory->OpenStream(reader, name, stream), 0);
    EXPECT_NE(dynamic_cast<CFileDescriptorStream*>(stream), nullptr);
    stream->Release();
    reader->SetCacheSize(4096);
    ASSERT_EQ(directory->OpenStream(reader, name, stream), 0);
    EXPECT_NE(dynamic_cast<CBufferedStream*>(stream), nullptr);
    stream->Release();
    EXPECT_EQ(directory->GetFileCount(), 1);
    CString* missing = new CString("missing.mov");
    EXPECT_LT(directory->OpenStream(reader, missing, stream), 0);
    EXPECT_EQ(directory->GetFileCount(), 1);
    missing->Release();
    name->Release();
    reader->Release();

    // The writer's name takes the default extension, kept once chosen; a missing directory is made.
    auto* writer = new ClipWriter();
    writer->SetContext(directory);
    CString* clip = new CString("out/clip");
    writer->SetName(clip);
    clip->Release();
    ASSERT_EQ(writer->OpenStream(stream), 0);
    stream->Release();
    EXPECT_TRUE(std::filesystem::exists(folder.path + "/out/clip.mp4"));
    CString* extension = writer->GetExtension();
    EXPECT_STREQ(extension->GetChars(), "mp4");
    extension->Release();
    CString* mov = new CString(".mov");
    writer->SetExtension(mov);
    mov->Release();
    ASSERT_EQ(writer->OpenStream(stream), 0);
    stream->Release();
    EXPECT_TRUE(std::filesystem::exists(folder.path + "/out/clip.mov"));
    writer->Release();
    directory->Release();
}

namespace {

class FailingContext : public ExternalContainerContext {
public:
    const char* GetCurrentFilePath(const char*) override { return "/x/clip.mov"; }
    const char* AddFilePath(const char*) override { return ""; }
    int OpenStream(CContainerReader*, const char*, ExternalStream*&) override { return RESULT_ACCESS_DENIED; }
    int OpenStream(CContainerWriter*, const char*, ExternalStream*&) override { return RESULT_ACCESS_DENIED; }
};

} // namespace

TEST(ContainerContexts, StreamMultiFileAndExternalContexts) {
    CMemoryStream* shared = new CMemoryStream();
    auto* context = new CContainerStreamContext(shared);
    CString* any = new CString("whatever");
    CStream* first = nullptr;
    CStream* second = nullptr;
    EXPECT_EQ(context->OpenStream(static_cast<CContainerReader*>(nullptr), any, first), 0);
    EXPECT_EQ(context->OpenStream(static_cast<CContainerReader*>(nullptr), nullptr, second), 0);
    EXPECT_EQ(first, shared);
    EXPECT_EQ(second, shared);
    first->Release();
    second->Release();
    EXPECT_EQ(context->AddFilePath(any), RESULT_ERROR);
    context->Release();
    shared->Release();

    CContainerMultiFileContext* multi = CContainerMultiFileContext::Create();
    CContainerMultiFileContext::CMultiFileCtxInfo* entry = nullptr;
    EXPECT_EQ(multi->GetFirstCtxInfoOfType(1, entry), RESULT_ARGUMENT_OUT_OF_RANGE);
    CString* empty = new CString("");
    EXPECT_EQ(multi->AddFullFileName(empty, 1), RESULT_FORMAT_ERROR);
    empty->Release();
    CString* video = new CString("/media/v.mxf");
    CString* audio = new CString("/media/a.mxf");
    EXPECT_EQ(multi->AddFullFileName(video, 1), 0);
    EXPECT_EQ(multi->AddFullFileName(audio, 2), 0);
    ASSERT_EQ(multi->GetFirstCtxInfoOfType(2, entry), 0);
    EXPECT_STREQ(entry->GetName()->GetChars(), "/media/a.mxf");
    CString* directory = entry->GetContext()->GetPath();
    EXPECT_STREQ(directory->GetChars(), "/media");
    directory->Release();
    entry->Release();
    EXPECT_EQ(multi->OpenStream(static_cast<CContainerReader*>(nullptr), video, first),
              RESULT_NOT_IMPLEMENTED);
    video->Release();
    audio->Release();
    multi->Release();

    auto* external = new CExternalContainerContext(new FailingContext());
    EXPECT_EQ(external->OpenStream(static_cast<CContainerReader*>(nullptr), any, first),
              RESULT_ACCESS_DENIED);
    EXPECT_EQ(external->GetFileCount(), 0);
    EXPECT_EQ(external->AddFilePath(any), RESULT_ERROR);
    external->Release();
    any->Release();
}
