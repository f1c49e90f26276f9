#include "BufferedStream.h"
#include "ByteArray.h"
#include "CExternalStream.h"
#include "CLeaks.h"
#include "ExternalStream.h"
#include "FileDescriptorStream.h"
#include "Leaks.h"
#include "ObjectReferences.h"
#include "Result.h"
#include "String.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

class TempFolder {
public:
    TempFolder() {
        char pattern[] = "/tmp/kiv_handles_XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made == nullptr) abort();
        path = made;
    }
    ~TempFolder() {
        for (const std::string& file : files)
            unlink(file.c_str());
        rmdir(path.c_str());
    }
    std::string File(const std::string& name) {
        files.push_back(path + "/" + name);
        return files.back();
    }
    std::string path;

private:
    std::vector<std::string> files;
};

std::string ReadFile(const std::string& path) {
    std::string bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) return "<missing>";
    char chunk[256];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.append(chunk, n);
    fclose(f);
    return bytes;
}

} // namespace

TEST(String, ConvertsToAndFromText) {
    String utf8("abc");
    EXPECT_STREQ("abc", static_cast<const char*>(utf8));
    EXPECT_STREQ(L"abc", static_cast<const wchar_t*>(utf8));
    String wide(L"\u00e9t\u00e9");
    EXPECT_STREQ("\xC3\xA9t\xC3\xA9", static_cast<const char*>(wide));
    EXPECT_EQ(1, static_cast<CString*>(wide)->GetReferenceCount());

    String empty;
    EXPECT_EQ(nullptr, static_cast<const char*>(empty));
    EXPECT_EQ(nullptr, static_cast<const wchar_t*>(empty));
    EXPECT_EQ(nullptr, empty.ToObject());
}

TEST(String, CopiesShareAndCountReferences) {
    CString* object = new CString("x");
    {
        String handle(object); // adopts the only reference
        EXPECT_EQ(1, object->GetReferenceCount());
        {
            String copy(handle);
            EXPECT_EQ(2, object->GetReferenceCount());
            EXPECT_TRUE(copy == handle);
            EXPECT_TRUE(copy == object);
            EXPECT_TRUE(object == copy);
            EXPECT_FALSE(copy != handle);
            EXPECT_TRUE(copy != nullptr);
            EXPECT_TRUE(String() == nullptr);
            EXPECT_TRUE(String("other") != handle);
        }
        EXPECT_EQ(1, object->GetReferenceCount());

        handle = handle; // assigning a handle to itself changes nothing
        EXPECT_EQ(1, object->GetReferenceCount());
        handle = object; // the pointer already held: no reference added or given up
        EXPECT_EQ(1, object->GetReferenceCount());

        CString* extra = handle.ToObject();
        EXPECT_EQ(object, extra);
        EXPECT_EQ(2, object->GetReferenceCount());
        extra->Release();

        // Postfix ++ hands out a reference and yields the handle itself.
        BaseObject& same = handle++;
        EXPECT_EQ(static_cast<BaseObject*>(&handle), &same);
        EXPECT_EQ(2, object->GetReferenceCount());
        object->Release();

        object->AddRef(); // kept alive past the handle to watch its count
        String other("y");
        CString* second = other;
        handle = other;
        EXPECT_EQ(1, object->GetReferenceCount());
        EXPECT_EQ(2, second->GetReferenceCount());
        EXPECT_STREQ("y", static_cast<const char*>(handle));
    }
    EXPECT_EQ(1, object->GetReferenceCount());
    object->Release();
}

TEST(String, FromObjectAndViews) {
    CString* object = new CString("kept");
    {
        String made = String::FromObject(object);
        EXPECT_EQ(2, object->GetReferenceCount()); // the caller keeps its own
        EXPECT_STREQ("kept", static_cast<const char*>(made));

        // A layer on its own is a view: it owns nothing.
        Object<CString> view(object);
        EXPECT_EQ(object, static_cast<CString*>(view));
        EXPECT_EQ(2, object->GetReferenceCount());

        // Assigning to a view makes it own.
        Object<CString> owner;
        owner = new CString("owned");
        CString* owned = owner;
        EXPECT_EQ(1, owned->GetReferenceCount());
        Object<CString> sharer;
        sharer = owner;
        EXPECT_EQ(2, owned->GetReferenceCount());

        BaseObject base;
        base.FromObject(object);
        EXPECT_EQ(3, object->GetReferenceCount());
        EXPECT_EQ(FourCharCode("text"), base.GetType());
        EXPECT_TRUE(base.IsType(FourCharCode("text")));
    }
    EXPECT_EQ(1, object->GetReferenceCount());
    object->Release();
}

TEST(ByteArray, CopiesAndWrapsOutsideMemory) {
    const unsigned char bytes[] = {1, 2, 3};
    ByteArray copy(bytes, 3);
    EXPECT_EQ(3, copy.GetLength());
    EXPECT_EQ(2, copy.GetData(1));
    unsigned char* data = copy;
    EXPECT_NE(bytes, data);
    EXPECT_EQ(0, memcmp(bytes, data, 3));

    CByteArray* ownerArray = new CByteArray(8);
    ownerArray->Clear();
    ownerArray->GetData()[5] = 42;
    ownerArray->AddRef(); // watched after the owner handle is gone
    ByteArray* owner = new ByteArray(ownerArray);
    ByteArray window(3, ownerArray->GetData() + 4, *owner);
    EXPECT_EQ(3, ownerArray->GetReferenceCount());
    delete owner;
    EXPECT_EQ(2, ownerArray->GetReferenceCount()); // the window keeps it alive
    EXPECT_EQ(42, window.GetData(1));
    EXPECT_EQ(ownerArray->GetData() + 4, static_cast<unsigned char*>(window));
    window = static_cast<CByteArray*>(nullptr);
    EXPECT_EQ(1, ownerArray->GetReferenceCount());
    ownerArray->Release();

    ByteArray empty;
    EXPECT_EQ(nullptr, static_cast<unsigned char*>(empty));
    EXPECT_EQ(0, empty.GetLength());
}

TEST(FileDescriptorStream, OpenFillsTheHandleOnlyOnSuccess) {
    TempFolder folder;
    Stream out(new CFileDescriptorStream(CFileStream::OpenRead));
    CStream* before = out;
    const std::string missing = folder.path + "/missing";
    EXPECT_EQ(RESULT_PATH_DOES_NOT_EXIST,
              FileDescriptorStream::Open(missing.c_str(), FileStream::OpenRead, out));
    EXPECT_EQ(before, static_cast<CStream*>(out));
    EXPECT_EQ(RESULT_PATH_DOES_NOT_EXIST,
              FileDescriptorStream::Open(String(missing.c_str()), FileStream::OpenRead, out));
    EXPECT_EQ(before, static_cast<CStream*>(out));

    const std::string path = folder.File("written");
    ASSERT_EQ(RESULT_OK, FileDescriptorStream::Open(String(path.c_str()), FileStream::CreateWrite, out));
    EXPECT_NE(before, static_cast<CStream*>(out));
    EXPECT_EQ(1, static_cast<CStream*>(out)->GetReferenceCount());
    EXPECT_TRUE(out.CanWrite());
    EXPECT_EQ(5, out.Write(reinterpret_cast<const unsigned char*>("hello"), 5));
    EXPECT_EQ(5, out.GetPosition());
    EXPECT_EQ(0, out.Close());
    EXPECT_EQ("hello", ReadFile(path));

    Stream reader;
    ASSERT_EQ(RESULT_OK, FileDescriptorStream::Open(path.c_str(), FileStream::OpenRead, reader));
    EXPECT_TRUE(reader.CanSeek());
    EXPECT_EQ(5, reader.GetLength());
    int64_t position = -1;
    EXPECT_EQ(0, reader.Seek(-3, Stream::End, &position));
    EXPECT_EQ(2, position);
    unsigned char text[8] = {};
    EXPECT_EQ(3, reader.Read(text, 8));
    EXPECT_STREQ("llo", reinterpret_cast<const char*>(text));
}

TEST(FileDescriptorStream, LayersShareOneReference) {
    auto* object = new CFileDescriptorStream(CFileStream::OpenRead);
    FileDescriptorStream handle(object);
    EXPECT_EQ(1, object->GetReferenceCount());
    EXPECT_EQ(object, static_cast<CFileDescriptorStream*>(handle));
    EXPECT_EQ(static_cast<CFileStream*>(object), static_cast<CFileStream*>(handle));
    EXPECT_EQ(static_cast<CStream*>(object), static_cast<CStream*>(handle));
    EXPECT_EQ(static_cast<CObject*>(object), static_cast<CObject*>(handle));
    {
        FileDescriptorStream copy(handle);
        EXPECT_EQ(2, object->GetReferenceCount());
        Stream asStream(handle);
        EXPECT_EQ(3, object->GetReferenceCount());
        EXPECT_EQ(static_cast<CStream*>(object), static_cast<CStream*>(asStream));
    }
    EXPECT_EQ(1, object->GetReferenceCount());

    // Assigning a pointer sets every layer's pointer.
    auto* other = new CFileDescriptorStream(CFileStream::OpenRead);
    object->AddRef();
    handle = other;
    EXPECT_EQ(1, object->GetReferenceCount());
    EXPECT_EQ(other, static_cast<CFileDescriptorStream*>(handle));
    EXPECT_EQ(static_cast<CStream*>(other), static_cast<CStream*>(handle));
    EXPECT_EQ(static_cast<CObject*>(other), static_cast<CObject*>(handle));
    object->Release();
}

TEST(BufferedStream, CloseFlushesAndClosesTheFile) {
    TempFolder folder;
    const std::string path = folder.File("buffered");
    Stream file;
    ASSERT_EQ(RESULT_OK, FileDescriptorStream::Open(path.c_str(), FileStream::CreateReadWrite, file));
    auto* descriptorStream = static_cast<CFileDescriptorStream*>(static_cast<CStream*>(file));
    BufferedStream buffered = BufferedStream::Create(file, 4096, 4);
    EXPECT_EQ(2, static_cast<CStream*>(file)->GetReferenceCount());
    const std::string text = "buffered bytes";
    EXPECT_LE(0, buffered.Write(reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size())));
    EXPECT_EQ("", ReadFile(path)); // still in the buffer
    EXPECT_LE(0, buffered.Close());
    EXPECT_EQ(text, ReadFile(path));
    EXPECT_EQ(-1, descriptorStream->GetDescriptor());
}

namespace {

// An outside stream over a string, recording what it was asked.
class CStringSource : public ExternalStream {
public:
    CStringSource(std::string text, bool* deleted) : text(std::move(text)), deleted(deleted) {}
    ~CStringSource() override { *deleted = true; }
    bool CanRead() override { return true; }
    bool CanSeek() override { return true; }
    bool CanWrite() override { return false; }
    int64_t GetLength() override { return static_cast<int64_t>(text.size()); }
    int64_t GetPosition() override { return position; }
    int Seek(int64_t offset, Stream::SeekOrigin origin, int64_t* newPosition) override {
        const int64_t from = origin == Stream::Begin ? 0 : origin == Stream::End ? GetLength() : position;
        if (from + offset < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
        position = from + offset;
        if (newPosition != nullptr) *newPosition = position;
        return 0;
    }
    int Read(unsigned char* bytes, int count) override {
        const int64_t left = GetLength() - position;
        const int n = static_cast<int>(left < count ? (left < 0 ? 0 : left) : count);
        memcpy(bytes, text.data() + position, static_cast<size_t>(n));
        position += n;
        return n;
    }
    int Write(const unsigned char*, int) override { return RESULT_NOT_SUPPORTED; }
    int Close() override {
        ++closes;
        return 7;
    }
    std::string text;
    int64_t position = 0;
    int closes = 0;
    bool* deleted;
};

} // namespace

TEST(CExternalStream, PassesEveryCallThrough) {
    bool deleted = false;
    auto* source = new CStringSource("external", &deleted);
    {
        Stream stream(new CExternalStream(source));
        EXPECT_TRUE(stream.CanRead());
        EXPECT_TRUE(stream.CanSeek());
        EXPECT_FALSE(stream.CanWrite());
        EXPECT_EQ(8, stream.GetLength());
        int64_t position = 0;
        EXPECT_EQ(0, stream.Seek(2, Stream::Begin, &position));
        EXPECT_EQ(2, position);
        unsigned char bytes[4] = {};
        EXPECT_EQ(4, stream.Read(bytes, 4));
        EXPECT_EQ(0, memcmp("tern", bytes, 4));
        EXPECT_EQ(6, stream.GetPosition());
        // The library's other reads go through the outside Read.
        EXPECT_EQ('a', static_cast<CStream*>(stream)->ReadByte());
        EXPECT_EQ(RESULT_NOT_SUPPORTED, stream.Write(bytes, 1));
        EXPECT_EQ(7, stream.Close());
        EXPECT_EQ(1, source->closes);
        EXPECT_FALSE(deleted);
    }
    EXPECT_TRUE(deleted);
}

TEST(CExternalStream, ControlAnswersOnlyTheReadTimeOut) {
    bool deleted = false;
    CExternalStream* stream = new CExternalStream(new CStringSource("", &deleted));
    int32_t timeout = 1234;
    EXPECT_EQ(RESULT_OK,
              stream->Control(CStream::ControlGetReadTimeout, 4, reinterpret_cast<unsigned char*>(&timeout)));
    EXPECT_EQ(1234, timeout);
    int64_t wide = 0;
    EXPECT_EQ(RESULT_ERROR,
              stream->Control(CStream::ControlGetReadTimeout, 8, reinterpret_cast<unsigned char*>(&wide)));
    EXPECT_EQ(RESULT_NOT_SUPPORTED,
              stream->Control(CStream::ControlSetReadTimeout, 4, reinterpret_cast<unsigned char*>(&timeout)));
    stream->Release();
    EXPECT_TRUE(deleted);

    CExternalStream* none = new CExternalStream(nullptr);
    EXPECT_FALSE(none->CanRead());
    unsigned char byte;
    EXPECT_EQ(RESULT_NULL_POINTER, none->Read(&byte, 1));
    none->Release();
}

TEST(Leaks, MarkAndShowPassToTheTracker) {
    ASSERT_NE(nullptr, CLeaks::instance);
    CString* tracked = new CString("tracked");
    Leaks::Mark(1, 0);
    CLeaks::instance->AddObject(tracked);
    EXPECT_EQ(1, Leaks::ShowLeaksSinceMark());
    EXPECT_EQ(0, CLeaks::instance->GetMode());

    Leaks::Mark(1, 0);
    CLeaks::instance->AddObject(tracked);
    CLeaks::instance->RemoveObject(tracked);
    EXPECT_EQ(0, Leaks::ShowLeaksSinceMark());
    tracked->Release();
}
