// The action layer's own starts and stops on a real output session: a
// virtual-camera output started from a request over a program display, read
// back from its shared-memory channel, stopped by kind; and the failures that
// reach the observer as messages.
#include "bAssetManager.h"
#include "bMediaDisplay.h"
#include "bOutputManager.h"
#include "bTheaterShow.h"
#include "eAppInfo.h"
#include "gxActions.h"
#include "gxBasket.h"
#include "gxDocument.h"
#include "gxEncoderPresets.h"
#include "gxOutputErrors.h"
#include "moMediaIDs.h"
#include "moOutputAccessor.h"
#include "roBufferGroup.h"
#include "roTestRenderers.h"
#include "asset_test_support.h"
#include "vcfMediaRecords.h"
#include "vcfSharedMemory.h"
#include "zObserver.h"
#include "zObserverHandler.h"
#include "zThread.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<uint8_t> channel_bytes(int index) {
    const std::string name = std::string("/") + vcf::ChannelNames::Instance().Name(index);
    std::vector<uint8_t> bytes;
    const int fd = shm_open(name.c_str(), O_RDONLY, 0);
    if (fd < 0) return bytes;
    struct stat st;
    if (fstat(fd, &st) == 0 && st.st_size > 0) {
        void* at = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
        if (at != MAP_FAILED) {
            bytes.assign(static_cast<uint8_t*>(at), static_cast<uint8_t*>(at) + st.st_size);
            munmap(at, static_cast<size_t>(st.st_size));
        }
    }
    close(fd);
    return bytes;
}

zRecord camera_preset() {
    zRecord media("movie");
    media.SetCString("format", "Virtual Camera");
    media.SetCString("output_system", "virtual-capture");
    auto* v = new zRecord("track");
    v->SetInt32(kMoType, static_cast<int>(kMoVideo));
    v->SetInt32(kMoWidth, 16);
    v->SetInt32(kMoHeight, 4);
    v->SetBool(kMoEnabled, true);
    media.AddChild(v);
    auto* a = new zRecord("track");
    a->SetInt32(kMoType, static_cast<int>(kMoAudio));
    a->SetBool(kMoEnabled, true);
    a->SetBool("output_shared_memory", false);
    media.AddChild(a);
    return media;
}

struct Heard {
    unsigned what;
    int uniqueID;
    std::string firstError;
};

class Listener : public zObserver {
public:
    void HandleMessage(unsigned what, zRecord* message, zRecord*, zRecord*) override {
        heard.push_back({what, message->AsInt32(moOutputAccessor::kUniqueIDName, 0),
                         message->AsCString("first_error", "")});
    }
    std::vector<Heard> heard;
};

bool drain_until(zObserverHandler& handler, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (handler.ObserveOneMessage() == 0) continue;
        if (std::chrono::steady_clock::now() > deadline) return false;
        zThread::MicroSleep(1000);
    }
    return true;
}

struct OwnAssets {
    bAssetManager assets{nullptr};
};

class RigShow : private OwnAssets, public bTheaterShow {
public:
    explicit RigShow(ShowRig& rig) : bTheaterShow(assets, nullptr, rig.theater), m_rig(rig) {}
    roRendererList& RendererList() override { return m_rig.renderers; }

private:
    ShowRig& m_rig;
};

zRecord* make_output(int uniqueID, int type, const char* preset) {
    zRecord* r = new zRecord("output");
    moOutputAccessor a(r);
    a.SetOutputGUID(("guid-" + std::to_string(uniqueID)).c_str());
    a.SetOutputUniqueID(static_cast<unsigned>(uniqueID));
    a.SetOutputType(type);
    a.SetOutputEnabled(true);
    a.SetPresetName(preset);
    return r;
}

struct ActionsSession : ::testing::Test {
    void SetUp() override {
        static const std::string suffix = "-halvane-actions-test-" + std::to_string(::getpid());
        vcf::ChannelNames::Instance().SetSuffix(suffix.c_str());
        handler.AddObserver(&states);
        handler.AddObserver(&results);
    }
    void TearDown() override {
        handler.RemoveObserver(states.ObserverID());
        handler.RemoveObserver(results.ObserverID());
        basket->Release();
    }
    Listener states, results;
    zObserverHandler handler{"actions session test"};
    gxBasket* basket = new gxBasket();
};

} // namespace

TEST_F(ActionsSession, AMissingPresetFailsTheStartAndLeavesNoSession) {
    gxActions actions(*basket);
    actions.ObserveOutputStateChanges(states.ObserverID());
    std::unique_ptr<zRecord> out(make_output(5, 4, "no such preset here"));
    zRecord error;
    ASSERT_EQ(actions.StartOutputting(moOutputAccessor(out.get()), error, nullptr, results.ObserverID()), 0);
    ASSERT_TRUE(drain_until(handler, [&] { return results.heard.size() == 1 && states.heard.size() == 2; }));
    EXPECT_EQ(results.heard[0].what, gxActions::kOutputStartFailed);
    EXPECT_EQ(results.heard[0].uniqueID, 5);
    zRecord expected;
    gxOutputErrors::FillErrorRecordForCode(-1029, expected);
    EXPECT_EQ(results.heard[0].firstError, expected.AsCString("first_error", ""));
    EXPECT_EQ(states.heard[1].what, gxActions::kOutputStopped);
    EXPECT_FALSE(actions.IsOutputting(gxActionsInterface::gx_output_virtual_camera));
    b_output_stats stats;
    EXPECT_EQ(actions.GetStatistics(stats), -1) << "the session went with its failed first output";
    // Nothing of the kind is active: a stop by kind has nothing to stop.
    EXPECT_EQ(actions.StopOutputting(gxActionsInterface::gx_output_virtual_camera, error, nullptr), 0);
}

TEST_F(ActionsSession, AVirtualCameraStartedFromARequestReachesItsChannelAndStopsByKind) {
    ASSERT_EQ(gxEncoderPresets::Default()->CreateNewPreset("Actions Test Camera", camera_preset()), 0);

    assets_test::FactoryRig factory;
    eAppInfo* info = new eAppInfo;
    info->Record().SetCString("documentExtension", "hlvd");
    auto* doc = new gxDocument(info);
    info->Release();
    roBufferGroup* group = new roBufferGroup;
    ASSERT_EQ(doc->Initialize(group, &factory.factory, nullptr), 0);
    group->Release();

    ShowRig rig{true, true};
    Ref<moClock> clock;
    RigShow show{rig};
    bMediaDisplay display;
    rig.layer({1, 2});
    display.Initalize(rig.group.get(), rig.device.get(), nullptr, nullptr, &show, clock.get(), nullptr,
                      nullptr, 0);
    display.StartTicking(4, "video ticker", false);
    {
        gxActions actions(*basket);
        actions.SetDocument(doc);
        actions.SetDisplay(&display);
        actions.ObserveOutputStateChanges(states.ObserverID());
        // A document without a virtual camera gains one when asked to create it.
        zRecord made;
        EXPECT_EQ(actions.GetVirtualCameraOutput(made, false), -1);
        ASSERT_EQ(actions.GetVirtualCameraOutput(made, true), 0);
        EXPECT_STREQ(moOutputAccessor(made).PresetName(), "HalvaneInternalVirtualCameraPreset");
        EXPECT_TRUE(moOutputAccessor(made).OutputEnabled());
        EXPECT_EQ(actions.GetCountOfStreamToOutput(gxActionsInterface::gx_output_virtual_camera), 1);
        zRecord list;
        list.AddChild(make_output(71, 4, "Actions Test Camera"));
        list.AddChild(make_output(72, 2, "Actions Test Camera")); // another kind: not started
        doc->SetAdvancedOutputSettings(list);
        EXPECT_EQ(actions.GetCountOfStreamToOutput(gxActionsInterface::gx_output_virtual_camera), 1);
        EXPECT_EQ(actions.GetCountOfStreamToOutput(gxActionsInterface::gx_output_disk), 0);
        zRecord camera;
        ASSERT_EQ(actions.GetVirtualCameraOutput(camera, false), 0);
        EXPECT_EQ(moOutputAccessor(camera).OutputUniqueID(), 71u);

        zRecord error;
        ASSERT_EQ(actions.StartOutputting(gxActionsInterface::gx_output_virtual_camera, error, nullptr,
                                          results.ObserverID()),
                  0);
        ASSERT_TRUE(drain_until(handler, [&] { return results.heard.size() == 1; }));
        ASSERT_EQ(results.heard[0].what, gxActions::kOutputStarted) << results.heard[0].firstError;
        EXPECT_EQ(results.heard[0].uniqueID, 71);
        EXPECT_TRUE(actions.IsOutputtingAnything());

        for (long long t = 1; t <= 2; ++t) {
            mo_time_rec tick{};
            tick.tick = t;
            tick.media_time = t * 33333;
            tick.flags = kmoTickRender | kmoTickPresent;
            clock->ProduceTime(tick, true);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (std::chrono::steady_clock::now() < deadline) {
                const std::vector<uint8_t> video = channel_bytes(vcf::ChannelNames::kVideo);
                if (video.size() >= 196 && static_cast<int32_t>(vcf::GetU32(video.data() + 192)) >= t) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        const std::vector<uint8_t> video = channel_bytes(vcf::ChannelNames::kVideo);
        ASSERT_GE(video.size(), 196u);
        EXPECT_EQ(static_cast<int32_t>(vcf::GetU32(video.data() + 192)), 2)
            << "frames written to the channel";

        // Nothing of another kind is active in the session: -1 and its message; the camera goes on.
        zRecord otherError;
        EXPECT_EQ(actions.StopOutputting(gxActionsInterface::gx_output_broadcast, otherError, nullptr), -1);
        EXPECT_STRNE(otherError.AsCString("first_error", ""), "");
        EXPECT_TRUE(actions.IsOutputting(gxActionsInterface::gx_output_virtual_camera));
        EXPECT_FALSE(channel_bytes(vcf::ChannelNames::kVideo).empty());

        EXPECT_EQ(actions.StopOutputting(gxActionsInterface::gx_output_virtual_camera, error, nullptr), 0);
        EXPECT_TRUE(channel_bytes(vcf::ChannelNames::kVideo).empty()) << "the stop removed the channel";
        EXPECT_FALSE(actions.IsOutputtingAnything());
        b_output_stats stats;
        EXPECT_EQ(actions.GetStatistics(stats), -1) << "the session ended with its last destination";
        ASSERT_TRUE(drain_until(handler, [&] { return states.heard.size() == 3; }));
        EXPECT_EQ(states.heard[2].what, gxActions::kOutputStopped);

        // One output started and stopped by itself makes and ends a new session.
        std::unique_ptr<zRecord> one(make_output(71, 4, "Actions Test Camera"));
        ASSERT_EQ(actions.StartOutputting(moOutputAccessor(one.get()), error, nullptr, results.ObserverID()),
                  0);
        ASSERT_TRUE(drain_until(handler, [&] { return results.heard.size() == 2; }));
        ASSERT_EQ(results.heard[1].what, gxActions::kOutputStarted) << results.heard[1].firstError;
        {
            mo_time_rec tick{};
            tick.tick = 3;
            tick.media_time = 3 * 33333;
            tick.flags = kmoTickRender | kmoTickPresent;
            clock->ProduceTime(tick, true);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (channel_bytes(vcf::ChannelNames::kVideo).empty() &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_FALSE(channel_bytes(vcf::ChannelNames::kVideo).empty())
            << "the new session writes the channel";
        moOutputAccessor stopping(one.get());
        EXPECT_EQ(actions.StopOutputting(stopping, error, nullptr), 0);
        EXPECT_FALSE(stopping.OutputEnabled());
        EXPECT_TRUE(channel_bytes(vcf::ChannelNames::kVideo).empty());
        EXPECT_FALSE(actions.IsOutputting(stopping));
        EXPECT_EQ(actions.GetStatistics(stats), -1);
        // Stopping it again finds nothing to do.
        EXPECT_EQ(actions.StopOutputting(stopping, error, nullptr), 0);
    }
    display.StopTicking();
    gxEncoderPresets::Default()->RemovePreset("Actions Test Camera");
    delete doc;
}
