#include "CComponentFactory.h"
#include "CComponentInventory.h"
#include "Media/Filter/AudioConverters/CAudioConverter.h"
#include "Media/Filter/CMetadataConverter.h"
#include "Media/Filter/VideoCompressors/CVideoCompressor.h"
#include "Media/Filter/VideoDecompressors/CPassThroughDecompressor.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

using VideoDecoders = CComponentInventory<CComponentFactory<CVideoDecompressor>>;
using VideoEncoders = CComponentInventory<CComponentFactory<CVideoCompressor>>;
using AudioConverters = CComponentInventory<CComponentFactory<CAudioConverter>>;
using MetadataConverters = CComponentInventory<CComponentFactory<CMetadataConverter>>;

template <uint32_t Id> class Decoder : public CVideoDecompressor {
public:
    static constexpr uint32_t ComponentID = Id;
};

template <uint32_t Id> class Encoder : public CVideoCompressor {
public:
    static constexpr uint32_t ComponentID = Id;
};

std::vector<std::string> Names(CList<CComponentFactory<CVideoDecompressor>>* list) {
    std::vector<std::string> names;
    for (int i = 0; i < list->GetCount(); ++i) {
        RObject<CComponentFactory<CVideoDecompressor>> factory(list->Get(i));
        names.emplace_back(factory->GetName()->GetChars());
    }
    return names;
}

TEST(CComponentInventory, PassThroughIsRegisteredFirstAtLoad) {
    EXPECT_TRUE(CPassThroughDecompressor::addedToInventory);
    RObject<CList<CComponentFactory<CVideoDecompressor>>> factories(VideoDecoders::GetFactories());
    ASSERT_GE(factories->GetCount(), 1);
    RObject<CComponentFactory<CVideoDecompressor>> first(factories->Get(0));
    EXPECT_EQ(first->GetID(), FourCharCode("PASS"));
    EXPECT_EQ(first->GetType(), 0x50415353u);
    EXPECT_STREQ(first->GetName()->GetChars(), "Pass-through Video Decompressor");

    // Each creation is a new, independent instance.
    RObject<CVideoDecompressor> one(VideoDecoders::CreateInstance(FourCharCode("PASS")));
    RObject<CVideoDecompressor> two(VideoDecoders::CreateInstance(FourCharCode("PASS")));
    ASSERT_NE(dynamic_cast<CPassThroughDecompressor*>(one.ObjectPointer()), nullptr);
    ASSERT_NE(dynamic_cast<CPassThroughDecompressor*>(two.ObjectPointer()), nullptr);
    EXPECT_NE(one.ObjectPointer(), two.ObjectPointer());
    EXPECT_EQ(one->GetReferenceCount(), 1);
}

TEST(CComponentInventory, PassThroughHandsTheSampleOn) {
    RObject<CVideoDecompressor> pass(VideoDecoders::CreateInstance(CPassThroughDecompressor::ComponentID));
    ASSERT_NE(pass.ObjectPointer(), nullptr);
    RObject<CVideoSample> sample(new CVideoSample(0, 1001, 0));
    CVideoSample* out = nullptr;
    EXPECT_EQ(pass->Decompress(sample, out), 0);
    EXPECT_EQ(out, sample.ObjectPointer());
    EXPECT_EQ(sample->GetReferenceCount(), 2);
    ReleaseReference(out);
    out = nullptr;
    EXPECT_EQ(pass->Decompress(nullptr, out), 1);
    EXPECT_EQ(out, nullptr);
}

TEST(CComponentInventory, RepeatsAreKeptAndTheEarlierWins) {
    using Repeated = Decoder<FourCharCode("rpt1")>;
    // Taken before the registrations: the list is live, not a copy.
    RObject<CList<CComponentFactory<CVideoDecompressor>>> before(VideoDecoders::GetFactories());
    const int count = before->GetCount();
    EXPECT_EQ(VideoDecoders::AddComponent<Repeated>("first"), RESULT_OK);
    EXPECT_EQ(VideoDecoders::AddComponent<Repeated>("second"), RESULT_OK);
    ASSERT_EQ(before->GetCount(), count + 2);
    std::vector<std::string> names = Names(before);
    EXPECT_EQ(names[0], "Pass-through Video Decompressor");
    EXPECT_EQ(names[count], "first");
    EXPECT_EQ(names[count + 1], "second");

    RObject<CComponentFactory<CVideoDecompressor>> found(
        VideoDecoders::GetFactoryByID(Repeated::ComponentID));
    ASSERT_NE(found.ObjectPointer(), nullptr);
    EXPECT_STREQ(found->GetName()->GetChars(), "first");
    // The list holds the only other reference: the creator's was given up.
    EXPECT_EQ(found->GetReferenceCount(), 2);
}

TEST(CComponentInventory, KindsAreSeparate) {
    using SharedIdDecoder = Decoder<FourCharCode("mov ")>;
    using SharedIdEncoder = Encoder<FourCharCode("mov ")>;
    VideoDecoders::AddComponent<SharedIdDecoder>("decoder");
    VideoEncoders::AddComponent<SharedIdEncoder>("encoder");

    RObject<CVideoDecompressor> decoder(VideoDecoders::CreateInstance(FourCharCode("mov ")));
    RObject<CVideoCompressor> encoder(VideoEncoders::CreateInstance(FourCharCode("mov ")));
    EXPECT_NE(dynamic_cast<SharedIdDecoder*>(decoder.ObjectPointer()), nullptr);
    EXPECT_NE(dynamic_cast<SharedIdEncoder*>(encoder.ObjectPointer()), nullptr);
    // An id of another kind is unknown here.
    EXPECT_EQ(AudioConverters::CreateInstance(FourCharCode("mov ")), nullptr);
    EXPECT_EQ(VideoEncoders::CreateInstance(FourCharCode("PASS")), nullptr);
}

// A kind of this file's own: no other test of the process can register in it.
class UnusedComponent : public CObject {};
using UnusedKind = CComponentInventory<CComponentFactory<UnusedComponent>>;

TEST(CComponentInventory, UnusedKindIsEmptyAndNullIsRefused) {
    RObject<CList<CComponentFactory<UnusedComponent>>> none(UnusedKind::GetFactories());
    EXPECT_EQ(none->GetCount(), 0);
    EXPECT_EQ(UnusedKind::GetFactoryByID(FourCharCode("PASS")), nullptr);
    EXPECT_EQ(UnusedKind::CreateInstance(0), nullptr);
    EXPECT_EQ(UnusedKind::AddFactory(nullptr), RESULT_ARGUMENT_NULL);
    EXPECT_EQ(RObject<CList<CComponentFactory<UnusedComponent>>>(UnusedKind::GetFactories())->GetCount(), 0);

    // A kind that other tests fill refuses null just as well, and keeps what it had.
    const int before =
        RObject<CList<CComponentFactory<CMetadataConverter>>>(MetadataConverters::GetFactories())->GetCount();
    EXPECT_EQ(MetadataConverters::AddFactory(nullptr), RESULT_ARGUMENT_NULL);
    EXPECT_EQ(RObject<CList<CComponentFactory<CMetadataConverter>>>(MetadataConverters::CopyFactories())
                  ->GetCount(),
              before);
}

// A plug-in may register while another thread looks components up: both
// sides see a consistent list (a thread checker run shows any race here).
TEST(CComponentInventory, RegistrationAndLookupOnTwoThreads) {
    using Late = Decoder<FourCharCode("lat1")>;
    constexpr int kRegistrations = 2000;
    const int before =
        RObject<CList<CComponentFactory<CVideoDecompressor>>>(VideoDecoders::GetFactories())->GetCount();
    std::atomic<bool> done{false};
    std::thread registrar([&] {
        for (int i = 0; i < kRegistrations; ++i)
            VideoDecoders::AddComponent<Late>("late");
        done = true;
    });
    int lookups = 0;
    bool lookupsFailed = false;
    while (!done || lookups == 0) {
        RObject<CComponentFactory<CVideoDecompressor>> pass(
            VideoDecoders::GetFactoryByID(FourCharCode("PASS")));
        RObject<CComponentFactory<CVideoDecompressor>> missing(
            VideoDecoders::GetFactoryByID(FourCharCode("none")));
        RObject<CList<CComponentFactory<CVideoDecompressor>>> copy(VideoDecoders::CopyFactories());
        lookupsFailed = lookupsFailed || pass == nullptr || missing != nullptr || copy->GetCount() < before;
        ++lookups;
    }
    registrar.join();
    EXPECT_FALSE(lookupsFailed);
    RObject<CList<CComponentFactory<CVideoDecompressor>>> copy(VideoDecoders::CopyFactories());
    EXPECT_EQ(copy->GetCount(), before + kRegistrations);
}

TEST(CComponentInventory, SingletonIsSharedAndKeptAlive) {
    RObject<VideoDecoders> first(VideoDecoders::GetSingleton());
    RObject<VideoDecoders> second(VideoDecoders::GetSingleton());
    EXPECT_EQ(first.ObjectPointer(), second.ObjectPointer());
    // Ours two, plus the one the process keeps.
    EXPECT_EQ(first->GetReferenceCount(), 3);
}

} // namespace
