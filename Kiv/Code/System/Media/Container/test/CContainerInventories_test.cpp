#include "Media/Container/CContainerInventories.h"

#include "CMemoryStream.h"
#include "CString.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Container/ContainerProperties.h"
#include "ObjectReferences.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace Orvelle::Kiv;

namespace {

std::atomic<int> made{0};

// Claims a stream whose first byte is its marker, with its score.
template <uint32_t Code, unsigned char Marker, int Score> class ProbeReader : public CContainerReader {
public:
    static constexpr uint32_t ComponentID = Code;
    ProbeReader() : CContainerReader(Code) { made++; }
    int Validate(CStream* stream) override {
        unsigned char first = 0;
        if (stream->Read(&first, 1) != 1 || first != Marker) return 0;
        return Score;
    }
    int BeginIndex() override { return 0; }
    int EndIndex() override { return 0; }
};

template <uint32_t Code, int Variant> class TestWriter : public CContainerWriter {
public:
    static constexpr uint32_t ComponentID = Code;
    TestWriter() : CContainerWriter(Code) {}
    const char* GetDefaultExtension() override { return Variant == 1 ? "one" : "two"; }
    int BeginIndex() override { return 0; }
    int EndIndex() override { return 0; }
};

template <typename C> void AddReader(const char* name) {
    CContainerReaderInventory::Inventory::AddComponent<C>(name);
}

CContainerReader* Probe(unsigned char marker) {
    CMemoryStream* stream = new CMemoryStream();
    const unsigned char bytes[4] = {marker, 0, 0, 0};
    stream->Write(bytes, 4);
    CContainerReader* reader = CContainerReaderInventory::Create(stream);
    stream->Release();
    return reader;
}

} // namespace

TEST(ContainerRegistries, ProbingPicksTheBestEarliestClaim) {
    // Equal claims: the earlier registration wins; a higher later one beats both.
    AddReader<ProbeReader<FourCharCode("tpa1"), 'A', 50>>("first");
    AddReader<ProbeReader<FourCharCode("tpa2"), 'A', 50>>("second");
    CContainerReader* reader = Probe('A');
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->GetType(), FourCharCode("tpa1"));
    reader->Release();
    AddReader<ProbeReader<FourCharCode("tpa3"), 'A', 80>>("better");
    reader = Probe('A');
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->GetType(), FourCharCode("tpa3"));
    reader->Release();

    // A certain claim ends the search: later readers are not even made.
    AddReader<ProbeReader<FourCharCode("tpb1"), 'B', 256>>("certain");
    AddReader<ProbeReader<FourCharCode("tpb2"), 'B', 900>>("never asked");
    int before = made.load();
    reader = Probe('B');
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->GetType(), FourCharCode("tpb1"));
    auto* factories = CContainerReaderInventory::Inventory::GetFactories();
    int registered = factories->GetCount();
    factories->Release();
    EXPECT_LT(made.load() - before, registered);
    reader->Release();

    // Nobody claims it.
    EXPECT_EQ(Probe('Z'), nullptr);

    // Creation from a path probes the file and sets the context.
    std::string folder =
        (std::filesystem::temp_directory_path() / ("registry-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/clip.tst") << "A123";
    CString* path = new CString((folder + "/clip.tst").c_str());
    CContainerReader* opened = CContainerReader::Create(path);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->GetType(), FourCharCode("tpa3"));
    CContainerContext* context = opened->GetContext();
    ASSERT_NE(context, nullptr);
    CString* directory = static_cast<CContainerDirectoryContext*>(context)->GetPath();
    EXPECT_STREQ(directory->GetChars(), folder.c_str());
    directory->Release();
    context->Release();
    opened->Release();
    CString* missing = new CString((folder + "/missing.tst").c_str());
    EXPECT_EQ(CContainerReader::Create(missing), nullptr);
    CContainerReader* byCode = CContainerReader::Create(missing, FourCharCode("tpb2"));
    ASSERT_NE(byCode, nullptr);
    byCode->Release();
    missing->Release();
    path->Release();
    std::filesystem::remove_all(folder);
}

// Probing while another thread registers: the walk must not see the list grow under it (the
// sanitized builds report the race; a normal build can read storage the growth moved).
TEST(ContainerRegistries, ProbingWhileAnotherThreadRegisters) {
    std::atomic<bool> registering{true};
    std::thread registrar([&] {
        for (int i = 0; i < 300; ++i)
            AddReader<ProbeReader<FourCharCode("tpr1"), 'R', 40>>("registered meanwhile");
        registering = false;
    });
    int probes = 0;
    while (registering || probes < 10) {
        CContainerReader* reader = Probe('R');
        if (reader != nullptr) {
            EXPECT_EQ(reader->GetType(), FourCharCode("tpr1"));
            reader->Release();
        }
        ++probes;
    }
    registrar.join();
    CContainerReader* reader = Probe('R');
    ASSERT_NE(reader, nullptr);
    reader->Release();
}

TEST(ContainerRegistries, WritersByCodeAndPath) {
    CContainerWriterInventory::Inventory::AddComponent<TestWriter<FourCharCode("twr1"), 1>>("one");
    CContainerWriterInventory::Inventory::AddComponent<TestWriter<FourCharCode("twr1"), 2>>("two");
    EXPECT_EQ(CContainerWriterInventory::Create(FourCharCode("none")), nullptr);
    CContainerWriter* first = CContainerWriterInventory::Create(FourCharCode("twr1"));
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->GetDefaultExtension(), "one");
    first->Release();

    CString* path = new CString("/tmp/out/take.mov");
    CContainerWriter* writer = CContainerWriter::Create(path, FourCharCode("twr1"));
    ASSERT_NE(writer, nullptr);
    CString* name = writer->GetName();
    CString* extension = writer->GetExtension();
    EXPECT_STREQ(name->GetChars(), "take");
    EXPECT_STREQ(extension->GetChars(), ".mov");
    CContainerContext* context = writer->GetContext();
    CString* directory = static_cast<CContainerDirectoryContext*>(context)->GetPath();
    EXPECT_STREQ(directory->GetChars(), "/tmp/out");
    directory->Release();
    context->Release();
    name->Release();
    extension->Release();
    writer->Release();
    path->Release();
    CString* bare = new CString("take");
    writer = CContainerWriter::Create(bare, FourCharCode("twr1"));
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(writer->GetExtension(), nullptr);
    writer->Release();
    bare->Release();
}

TEST(ContainerRegistries, PropertyKeysAndTheirDisplay) {
    EXPECT_STREQ(ContainerWriterProperty::Mpeg4FastStart, "mpeg4.fast_start");
    EXPECT_STREQ(ContainerReaderProperty::MovVideoSampleDescriptionIndex,
                 "mov.video_sample_description_index");
    EXPECT_STREQ(ContainerProperty::MovLocation, "com.apple.quicktime.location.ISO7609");
    int rows = 0;
    while (CContainer::Accessors[rows].key != nullptr)
        rows++;
    EXPECT_EQ(rows, 60);

    auto* container = new ProbeReader<FourCharCode("tpc1"), 'C', 1>();
    struct Case {
        uint32_t value;
        const char* shown;
    };
    for (Case c :
         {Case{6, "Unknown (0x06)"}, Case{3, "Enabled"}, Case{7, "Enabled, Visible"}, Case{0, "None"}}) {
        container->SetProperty(ContainerProperty::MovTimeCodeMode, 4,
                               reinterpret_cast<unsigned char*>(&c.value));
        CString* shown = container->GetPropertyValue(ContainerProperty::MovTimeCodeMode);
        ASSERT_NE(shown, nullptr);
        EXPECT_STREQ(shown->GetChars(), c.shown);
        shown->Release();
    }
    const unsigned char caption[4] = {'c', '6', '0', '8'};
    container->SetProperty(ContainerProperty::MovCaptionType, 4, caption);
    CString* shown = container->GetPropertyValue(ContainerProperty::MovCaptionType);
    EXPECT_STREQ(shown->GetChars(), "CEA-608");
    shown->Release();
    unsigned char umid[64];
    for (int i = 0; i < 64; i++)
        umid[i] = static_cast<unsigned char>(i);
    container->SetProperty(ContainerProperty::WavUmid, 64, umid);
    shown = container->GetPropertyValue(ContainerProperty::WavUmid);
    EXPECT_STREQ(shown->GetChars(),
                 "00.01.02.03.04.05.06.07.08.09.0a.0b.0c.0d.0e.0f:10.11.12.13.14.15.16.17.18.19.1a.1b.1c.1d."
                 "1e.1f");
    shown->Release();
    EXPECT_STREQ(container->GetPropertyDescription(ContainerProperty::MovTimeCodeMode), "Timecode Track");
    EXPECT_STREQ(container->GetPropertyDescription(ContainerWriterProperty::Mpeg4FastStart),
                 "mpeg4.fast_start");
    EXPECT_EQ(container->GetPropertyType(ContainerProperty::MxfAs11UkDppProgramme),
              static_cast<int>(FourCharCode("xml ")));
    container->Release();
}

TEST(ContainerRegistries, OneClassRegistrationAddsItsNamedFactory) {
    // Factories of the code under the given name, and whether the last one
    // makes a reader of that code.
    auto named = [](uint32_t code, const char* name, bool* makesReader) {
        auto* factories = CContainerReaderInventory::Inventory::GetFactories();
        int count = 0;
        for (int i = 0; i < factories->GetCount(); ++i) {
            auto* factory = factories->Get(i);
            if (factory != nullptr && factory->GetID() == code &&
                std::string(factory->GetName()->GetChars()) == name) {
                ++count;
                CContainerReader* reader = factory->CreateInstance();
                *makesReader = reader != nullptr && reader->GetType() == code;
                ReleaseReference(reader);
            }
            ReleaseReference(factory);
        }
        factories->Release();
        return count;
    };
    bool makesReader = false;
    const char* name = "Peta Site Container Reader (registration test)";
    EXPECT_EQ(0, named(FourCharCode("peta"), name, &makesReader));
    ASSERT_EQ(RESULT_OK, ContainerReaderInventory::AddPetaSiteContainerReader(name));
    EXPECT_EQ(1, named(FourCharCode("peta"), name, &makesReader));
    EXPECT_TRUE(makesReader);
}
