#include "FreshProcess.h"
#include "CComponentInventory.h"
#include "Media/Filter/CComponentInventories.h"
#include "RObject.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

constexpr unsigned int kCoded = FourCharCode("tcod");
std::atomic<int> live{0};

// A decoder scoring 128 for kCoded, or wideScore for pictures 200 wide.
template <uint32_t Id, int WideScore> class TestDecoder : public CVideoDecompressor {
public:
    static constexpr uint32_t ComponentID = Id;
    TestDecoder() { ++live; }
    ~TestDecoder() override { --live; }
    int Evaluate(const CVideoProperties* properties) const override {
        if (properties == nullptr || properties->GetFormat() != kCoded) return 0;
        return properties->GetWidth() == 200 ? WideScore : 128;
    }
};

using DecoderA = TestDecoder<FourCharCode("tdcA"), 128>;
using DecoderB = TestDecoder<FourCharCode("tdcB"), 200>;

// Scores nothing at all.
class RefusingDecoder : public CVideoDecompressor {
public:
    static constexpr uint32_t ComponentID = FourCharCode("tdcR");
    RefusingDecoder() { ++live; }
    ~RefusingDecoder() override { --live; }
    int Evaluate(const CVideoProperties*) const override { return 0; }
};

// A factory whose component cannot be made.
class FailingFactory : public CComponentFactory<CVideoDecompressor> {
public:
    FailingFactory() : CComponentFactory<CVideoDecompressor>(FourCharCode("tdcF"), "Failing") {}
    CVideoDecompressor* CreateInstance() override { return nullptr; }
};

template <uint32_t Id> class TestEncoder : public CAudioCompressor {
public:
    static constexpr uint32_t ComponentID = Id;
    int Evaluate(const CAudioProperties* properties) const override {
        return properties != nullptr && properties->GetFormat() == FourCharCode("sowt") ? 64 : 0;
    }
};

using VideoDecoders = CComponentInventory<CComponentFactory<CVideoDecompressor>>;
using AudioEncoders = CComponentInventory<CComponentFactory<CAudioCompressor>>;

// Registration order: A, a factory that fails, the refusing decoder, B, then A again.
void RegisterOnce() {
    static const bool done = [] {
        VideoDecoders::AddComponent<DecoderA>("Decoder A");
        RObject<FailingFactory> failing(new FailingFactory());
        VideoDecoders::AddFactory(failing);
        VideoDecoders::AddComponent<RefusingDecoder>("Refusing");
        VideoDecoders::AddComponent<DecoderB>("Decoder B");
        VideoDecoders::AddComponent<DecoderA>("Decoder A again");
        AudioEncoders::AddComponent<TestEncoder<FourCharCode("tae1")>>("Encoder 1");
        AudioEncoders::AddComponent<TestEncoder<FourCharCode("tae2")>>("Encoder 2");
        return true;
    }();
    (void)done;
}

RObject<CVideoProperties> Coded(int width) {
    RObject<CVideoProperties> properties(new CVideoProperties());
    properties->SetFormat(kCoded);
    properties->SetWidth(width);
    properties->SetHeight(100);
    return properties;
}

// The ranked list, read through what each instance is.
std::vector<std::string> NamesOf(CList<CVideoDecompressor>* list) {
    std::vector<std::string> names;
    for (int i = 0; i < list->GetCount(); ++i) {
        RObject<CVideoDecompressor> item(list->Get(i));
        if (dynamic_cast<DecoderA*>(item.ObjectPointer()) != nullptr)
            names.push_back("A");
        else if (dynamic_cast<DecoderB*>(item.ObjectPointer()) != nullptr)
            names.push_back("B");
        else
            names.push_back("?");
    }
    return names;
}

TEST(CComponentInventories, RanksByScoreThenRegistration) {
    RegisterOnce();
    struct Case {
        int width;
        std::vector<std::string> expected;
    };
    // Equal scores keep registration order; a higher score goes first. The
    // failing factory and the refusing decoder change nothing.
    const Case cases[] = {
        {100, {"A", "B", "A"}},
        {200, {"B", "A", "A"}},
    };
    for (const Case& c : cases) {
        auto properties = Coded(c.width);
        RObject<CList<CVideoDecompressor>> list(CVideoDecompressorInventory::GetValidComponents(properties));
        ASSERT_NE(list.ObjectPointer(), nullptr);
        EXPECT_EQ(NamesOf(list), c.expected) << "width " << c.width;
    }
    EXPECT_EQ(live.load(), 0);
}

TEST(CComponentInventories, EveryQueryMakesFreshInstances) {
    RegisterOnce();
    auto properties = Coded(100);
    RObject<CList<CVideoDecompressor>> first(CVideoDecompressorInventory::GetValidComponents(properties));
    RObject<CList<CVideoDecompressor>> second(CVideoDecompressorInventory::GetValidComponents(properties));
    RObject<CVideoDecompressor> a(first->Get(0));
    RObject<CVideoDecompressor> b(second->Get(0));
    EXPECT_NE(a.ObjectPointer(), b.ObjectPointer());
    EXPECT_EQ(live.load(), 6);
}

TEST(CComponentInventories, NothingQualifiesGivesAnEmptyListAndReleasesAll) {
    RegisterOnce();
    RObject<CVideoProperties> other(new CVideoProperties());
    other->SetFormat(FourCharCode("none"));
    for (const CVideoProperties* properties : {static_cast<const CVideoProperties*>(other.ObjectPointer()),
                                               static_cast<const CVideoProperties*>(nullptr)}) {
        RObject<CList<CVideoDecompressor>> list(CVideoDecompressorInventory::GetValidComponents(properties));
        ASSERT_NE(list.ObjectPointer(), nullptr);
        EXPECT_EQ(list->GetCount(), 0);
        EXPECT_EQ(live.load(), 0);
    }
    // A kind with no registration at all.
    RObject<CList<CVideoFanOutCompressor>> none(
        CVideoFanOutCompressorInventory::GetValidComponents(Coded(100)));
    ASSERT_NE(none.ObjectPointer(), nullptr);
    EXPECT_EQ(none->GetCount(), 0);
}

TEST(CComponentInventories, AudioKindTiesToTheEarlierRegistration) {
    RegisterOnce();
    RObject<CAudioProperties> pcm(new CAudioProperties());
    pcm->SetFormat(FourCharCode("sowt"));
    RObject<CList<CAudioCompressor>> list(CAudioCompressorInventory::GetValidComponents(pcm));
    ASSERT_EQ(list->GetCount(), 2);
    RObject<CAudioCompressor> first(list->Get(0));
    EXPECT_NE(dynamic_cast<TestEncoder<FourCharCode("tae1")>*>(first.ObjectPointer()), nullptr);
}

TEST(CComponentInventory, LookupAndCreationById) {
    // Other tests of this program register video decoders too (the lists only grow): the whole
    // list is checked in a new process of this program.
    const auto scenario = [] {
        RegisterOnce();
        RObject<CComponentFactory<CVideoDecompressor>> factory(
            VideoDecoders::GetFactoryByID(DecoderA::ComponentID));
        ASSERT_NE(factory.ObjectPointer(), nullptr);
        // The earlier of two registrations under one id wins.
        EXPECT_STREQ(factory->GetName()->GetChars(), "Decoder A");
        EXPECT_EQ(VideoDecoders::GetFactoryByID(FourCharCode("none")), nullptr);
        EXPECT_EQ(VideoDecoders::CreateInstance(FourCharCode("none")), nullptr);
        EXPECT_EQ(VideoDecoders::CreateInstance(FourCharCode("tdcF")), nullptr);
        RObject<CVideoDecompressor> made(VideoDecoders::CreateInstance(DecoderB::ComponentID));
        EXPECT_NE(dynamic_cast<DecoderB*>(made.ObjectPointer()), nullptr);
        // The library's own pass-through decoder, registered at load, comes first.
        RObject<CList<CComponentFactory<CVideoDecompressor>>> factories(VideoDecoders::GetFactories());
        ASSERT_EQ(factories->GetCount(), 6);
        RObject<CComponentFactory<CVideoDecompressor>> first(factories->Get(0));
        EXPECT_EQ(first->GetID(), FourCharCode("PASS"));
    };
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            scenario();
            ExitWithFailures();
        },
        testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

} // namespace
