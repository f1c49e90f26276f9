#include "CMemoryStream.h"
#include "Media/CContainerDataReference.h"
#include "CByteArray.h"
#include "Media/CBufferDataReference.h"
#include "Media/Container/CContainerInventories.h"
#include "Media/Container/ContainerValues.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace Orvelle::Kiv;

namespace {

std::atomic<int> readersAlive{0};
std::atomic<int> videoAdds{0};

// Hands out the stream its context opens, so a test can see which one it is.
class StreamReader : public CContainerReader {
public:
    static constexpr uint32_t ComponentID = FourCharCode("tvr1");
    StreamReader() : CContainerReader(ComponentID) { readersAlive++; }
    ~StreamReader() override { readersAlive--; }
    int BeginIndex() override { return 0; }
    int EndIndex() override { return 0; }
};

class CountingWriter : public CContainerWriter {
public:
    static constexpr uint32_t ComponentID = FourCharCode("tvw1");
    CountingWriter() : CContainerWriter(ComponentID) {}
    const char* GetDefaultExtension() override { return "tvw"; }
    int BeginIndex() override { return 0; }
    int EndIndex() override { return 0; }
    int AddVideoMedia(CVideoProperties*) override {
        videoAdds++;
        return 0;
    }
};

void RegisterTestComponents() {
    static const bool done = [] {
        CContainerReaderInventory::Inventory::AddComponent<StreamReader>("values reader");
        CContainerWriterInventory::Inventory::AddComponent<CountingWriter>("values writer");
        return true;
    }();
    (void)done;
}

} // namespace

TEST(ContainerValueHandles, CopiesShareOneReaderUntilTheLastGoes) {
    RegisterTestComponents();
    const int before = readersAlive;
    RObject<CMemoryStream> memory(new CMemoryStream());
    Stream stream(AddReference(memory.ObjectPointer()));
    {
        ContainerReader first = ContainerReader::Create(stream, StreamReader::ComponentID);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(readersAlive, before + 1);
        ContainerReader second = first;
        EXPECT_EQ(second, first);
        first = ContainerReader();
        EXPECT_EQ(readersAlive, before + 1);
        // The stream context hands back the caller's stream on every open.
        CStream* opened = nullptr;
        String name("any.mp4");
        ASSERT_EQ(static_cast<CContainerReader*>(second)->OpenStream(name, opened), 0);
        EXPECT_EQ(opened, memory.ObjectPointer());
        ReleaseReference(opened);
        Container asContainer = second;
        EXPECT_EQ(asContainer.GetVideoMediaCount(), 0);
    }
    EXPECT_EQ(readersAlive, before);
    // An unknown code or an empty stream gives an empty handle.
    EXPECT_EQ(ContainerReader::Create(stream, FourCharCode("none")), nullptr);
    EXPECT_EQ(ContainerReader::Create(Stream(), StreamReader::ComponentID), nullptr);
}

TEST(ContainerValueHandles, WriterRefusesEmptyPropertiesWithoutACall) {
    RegisterTestComponents();
    ContainerContext context = ContainerContext::Create(String("/tmp"));
    ASSERT_NE(context, nullptr);
    ContainerWriter writer = ContainerWriter::Create(context, CountingWriter::ComponentID);
    ASSERT_NE(writer, nullptr);
    const int before = videoAdds;
    VideoProperties empty;
    EXPECT_EQ(writer.AddVideoMedia(empty), RESULT_ARGUMENT_NULL);
    EXPECT_EQ(videoAdds, before);
    VideoProperties real(new CVideoProperties());
    EXPECT_EQ(writer.AddVideoMedia(real), 0);
    EXPECT_EQ(videoAdds, before + 1);
    AudioProperties none;
    EXPECT_EQ(writer.AddAudioMedia(none), RESULT_ARGUMENT_NULL);
    EXPECT_EQ(writer.SetName(String("take")), 0);
    EXPECT_STREQ(static_cast<const char*>(writer.GetName()), "take");
    EXPECT_EQ(writer.GetContext(), context);
}

TEST(ContainerValueHandles, BagAccessLeavesTheContainersOwnKeysAlone) {
    RegisterTestComponents();
    ContainerWriter writer =
        ContainerWriter::Create(ContainerContext::Create(String("/tmp")), CountingWriter::ComponentID);
    ASSERT_NE(writer, nullptr);
    int32_t size = 64;
    EXPECT_EQ(writer.SetProperty("queue_size", 4, reinterpret_cast<unsigned char*>(&size)), 0);
    int32_t read = 0;
    EXPECT_EQ(writer.GetProperty("queue_size", 4, reinterpret_cast<unsigned char*>(&read)), 0);
    EXPECT_EQ(read, 64);
    // The bag does not see the field-backed key ...
    EXPECT_EQ(writer.GetProperty(String("queue_size")), nullptr);
    // ... and a bag value of the same name does not change the field.
    const unsigned char other[4] = {1, 0, 0, 0};
    EXPECT_GE(writer.SetProperty(String("queue_size"), ByteArray(other, 4)), 0);
    EXPECT_EQ(static_cast<CContainerWriter*>(writer)->GetQueueSize(), 64);
    const unsigned char note[3] = {'a', 'b', 'c'};
    EXPECT_GE(writer.SetProperty(String("note"), ByteArray(note, 3)), 0);
    ByteArray back = writer.GetProperty(String("note"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(static_cast<CByteArray*>(back)->length, 3);
}

TEST(ContainerValueHandles, DataReferenceHandleOnlyForContainerReferences) {
    RObject<CByteArray> bytes(new CByteArray(16));
    DataReference memory(new CBufferDataReference(bytes.ObjectPointer()));
    EXPECT_EQ(ContainerDataReference::Create(memory), nullptr);
    DataReference inFile(new CContainerDataReference(4096, 100));
    ContainerDataReference handle = ContainerDataReference::Create(inFile);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle.GetPosition(), 4096);
    EXPECT_EQ(static_cast<CObject*>(static_cast<BaseObject&>(handle)),
              static_cast<CObject*>(static_cast<BaseObject&>(inFile)));
    EXPECT_EQ(ContainerDataReference::Create(DataReference()), nullptr);
}
