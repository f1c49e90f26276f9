// The companion receiver's factory as the host enters it: its description,
// senders found on the network becoming sources, sources added by hand.
#include "moMediaIDs.h"
#include "roBufferGroup2.h"
#include "roPresenter.h"
#include "roPresenterRenderersFactory.h"
#include "roRenderer2.h"
#include "roXISourceGUI.h"
#include "ruvurer_test_support.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace ruvurer_test;

namespace {

testing::Environment* const gBoot = testing::AddGlobalTestEnvironment(new BootEnvironment);

zRecord Discovered(const char* name, const char* host, const std::string& txt) {
    zRecord r;
    r.SetCString("name", name);
    r.SetCString("host", host);
    r.SetCString("txt", txt.c_str());
    return r;
}

TEST(ParavelFactory, TheBundleIsEnteredAndDescribesItself) {
    auto* methods = new RecordingMethods;
    methods->AddRef(); // the reference the host hands over
    roRendererFactory2* factory = EnterBundle("Paravel", methods);
    ASSERT_NE(factory, nullptr);
    ro_factory_description description{};
    EXPECT_EQ(factory->GetDescription(description), 0);
    EXPECT_STREQ(description.factoryGUID, "A7A3A83A-5B57-4d84-8650-3CC5E05D46EF");
    EXPECT_EQ(description.userCanAdd, 1);
    EXPECT_TRUE(factory->ShouldPluralizeGroupName());
    void* gui = nullptr;
    EXPECT_EQ(factory->QueryInterface("roXISourceGUI", &gui), 0);
    ASSERT_NE(gui, nullptr);
    static_cast<roXISourceGUI*>(gui)->Release();
    factory->Release();
    methods->Release();
}

TEST(ParavelFactory, DiscoveredSendersBecomeSourcesOnce) {
    RecordingMethods methods;
    auto* factory = new roPresenterRenderersFactory(&methods);
    factory->HandleDiscovery(Discovered("Desk", "desk.local.", std::string("\x03v=2", 4)));
    EXPECT_EQ(factory->DiscoveredVersion(), 2);
    ASSERT_EQ(methods.announced.size(), 1u);
    EXPECT_STREQ(methods.announced[0].source.uniqueID, "desk");
    EXPECT_STREQ(methods.announced[0].source.localizedDisplayName, "Desk");
    EXPECT_STREQ(methods.announced[0].source.groupGUID, "A7A3A83A-5B57-4d84-8650-3CC5E05D46EF");
    EXPECT_STREQ(methods.announced[0].configuration.AsCString("ip", ""), "desk.local.");
    EXPECT_TRUE(methods.announced[0].configuration.AsBool("autoDiscovered", false));
    EXPECT_EQ(factory->Presenter("desk")->SenderVersion(), 2);

    // Announced again from elsewhere: only the address moves.
    factory->HandleDiscovery(Discovered("Desk", "desk.lan", std::string("\x04v=12", 5)));
    EXPECT_EQ(factory->DiscoveredVersion(), 1) << "two digits are no version";
    EXPECT_EQ(methods.announced.size(), 1u);
    EXPECT_STREQ(factory->Presenter("desk")->Address().Str(), "desk.lan");
    factory->HandleDiscovery(Discovered("Lab", "lab", ""));
    ASSERT_EQ(methods.announced.size(), 2u);
    EXPECT_STREQ(methods.announced[1].source.uniqueID, "lab");
    EXPECT_EQ(factory->Presenter("lab")->SenderVersion(), 1);
    factory->Release();
}

TEST(ParavelFactory, SourcesAddedByHand) {
    RecordingMethods methods;
    auto* factory = new roPresenterRenderersFactory(&methods);
    ro_source_description source{};
    zRecord configuration, out;
    ASSERT_EQ(factory->CreateSourceConfigurationSettings(source, configuration), 0);
    EXPECT_EQ(std::strlen(source.uniqueID), 36u);
    EXPECT_STREQ(configuration.AsCString("unique_id", ""), source.uniqueID);
    EXPECT_FALSE(configuration.AsBool("use_audio", true));
    EXPECT_STREQ(configuration.AsCString("ip", "x"), "");

    // Opened without an address: open, but not connected and marked so.
    EXPECT_EQ(factory->OpenSource(source.uniqueID, configuration, out), 0);
    roPresenter* presenter = factory->Presenter(source.uniqueID);
    EXPECT_FALSE(presenter->IsConnected());
    EXPECT_TRUE(presenter->AddressMissing());
    EXPECT_EQ(presenter->SenderVersion(), 2) << "hand-made sources speak version 2";
    EXPECT_TRUE(methods.announced.empty());
    factory->CloseSource(source.uniqueID);

    // Renderers for an id never seen make its presenter there and then.
    auto* group = new roBufferGroup2;
    roRenderer2* renderer = nullptr;
    EXPECT_EQ(factory->CreateRendererFromSourceID("never-seen", zRecord(), int(kMoAudio), *group, &renderer),
              0);
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer->GetMediaType(), int(kMoAudio));
    EXPECT_TRUE(factory->HasPresenter("never-seen"));
    renderer->Release();
    renderer = nullptr;
    EXPECT_EQ(
        factory->CreateRendererFromSourceID("never-seen", zRecord(), int(z4CC("text")), *group, &renderer),
        0);
    EXPECT_EQ(renderer, nullptr);
    factory->Release();
    group->Release();
}

} // namespace
