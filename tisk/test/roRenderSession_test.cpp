// Render sessions: the chain a timeline turns into (a table of timelines and
// the chains they must yield), then whole passes: render flags, lending a
// renderer's frame, entry growth and failed preparation.
#include "moMediaIDs.h"
#include "roChromaKeyRenderer.h"
#include "roBuffer.h"
#include "roBufferGroup.h"
#include "roEventKeys.h"
#include "roInstruction.h"
#include "roRenderSession.h"
#include "roSceneRenderer.h"
#include "roShotStatesAnalyzer_XI.h"
#include "roTestRenderers.h"
#include "roTheater.h"
#include "zRecord.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <memory>
#include <map>

namespace {

// One instruction a word: kind (C clear, S source, M mix, - inactive), the
// renderer, the inputs and, after '>', the outputs. Buffer ids are lettered
// in order of appearance, the device is "dev", and '*' marks flag bit 2.
std::string Describe(const ShowRig& rig, roInstruction* chain) {
    std::map<int, char> letters;
    auto id = [&](int v, int flags) {
        std::string s = "dev";
        if (v != -1) {
            const char next = static_cast<char>('a' + letters.size());
            s = std::string(1, letters.emplace(v, next).first->second);
        }
        return (flags & 2) ? s + "*" : s;
    };
    std::string out;
    for (roInstruction* in = chain; in; in = in->next) {
        std::string s(1, in->kind == 1 ? 'C' : in->kind == 3 ? 'S' : in->kind == 5 ? 'M' : '-');
        if (in->renderer) s += ":" + rig.name(in->renderer);
        if (in->inputCount) {
            s += "(";
            for (int i = 0; i < in->inputCount; ++i)
                s += (i ? "," : "") + id(in->inputIDs[i], in->inputFlags[i]);
            s += ")";
        }
        s += ">";
        for (int o = 0; o < in->outputCount; ++o)
            s += (o ? "," : "") + id(in->outputIDs[o], in->outputFlags[o]);
        out += (out.empty() ? "" : " ") + s;
    }
    return out;
}

std::string Prepare(ShowRig& rig, roRenderSession& session, int flags = 0) {
    EXPECT_EQ(session.PrepareRender(flags, 0), 0);
    const std::string chain = Describe(rig, session.Chain());
    session.CancelRender();
    return chain;
}

struct ChainCase {
    const char* what;
    bool video, scene;
    int flags;
    std::function<void(ShowRig&)> build;
    const char* chain;
};

void Transition(ShowRig& rig) {
    const int a = rig.layer({1});
    const int t = rig.add(kRoEventTransition, 0, 20);
    const int b = rig.layer({2});
    const int ids[] = {a, b};
    rig.theater.LockWrite();
    rig.theater.AssociateEvents(t, ids, 2);
    rig.theater.UnlockWrite();
}

const ChainCase kChains[] = {
    {"no entries: the clear alone", true, false, 0, [](ShowRig&) {}, "C>dev"},
    {"a source at top level is mixed onto the device", true, true, 0,
     [](ShowRig& r) { r.add(kRoEventMedia, 0, 1); }, "C>dev S:r1>a M:mix(a)>dev"},
    {"two sources of a layer: one stack mix by the default mixer", true, false, 0,
     [](ShowRig& r) {
         r.layer({1, 2});
     },
     "C>dev S:r1>a S:r2>b M:mix(a,b)>dev"},
    {"... or by the scene renderer", true, true, 0,
     [](ShowRig& r) {
         r.layer({1, 2});
     },
     "C>dev S:r1>a S:r2>b M:scene(a,b)>dev"},
    {"a transition draws both sides apart, then mixes them", true, true, 0, Transition,
     "C>dev S:r1>a S:r2>b M:scene(a,b)>c*,d* M:tr(c*,d)>dev"},
    {"an audio transition is a plain stack mix", false, false, 0, Transition,
     "C>dev S:r1>a S:r2>b M:mix(a,b)>dev"},
    {"one renderer in two layers renders once", true, true, 0,
     [](ShowRig& r) {
         r.layer({1});
         r.layer({1});
     },
     "C>dev S:r1>a M:scene(a)>dev -:r1>a M:scene(a)>dev"},
    {"render flag 2 leaves the sources out", true, false, 2, [](ShowRig& r) { r.add(kRoEventMedia, 0, 1); },
     "C>dev -:r1>a M:mix(a)>dev"},
    {"audio: the mixes become one", false, false, 0,
     [](ShowRig& r) {
         for (int s : {1, 2, 3})
             r.add(kRoEventMedia, 0, s);
     },
     "C>dev S:r1>a -:mix(a)>dev S:r2>b -:mix(b)>dev S:r3>c -:mix(c)>dev M:mix(a,b,c)>dev"},
    {"a filter on sources draws each source through it", true, true, 0,
     [](ShowRig& r) {
         const int l = r.add(kRoEventLayer, 0);
         const int f = r.add(kRoEventFilter, l, 30);
         r.add(kRoEventMedia, f, 1);
     },
     "C>dev S:r1>a M:gen(a)>b M:scene(b)>dev"},
    {"a filter on buffers is queued for the scene renderer", true, true, 0,
     [](ShowRig& r) {
         const int l = r.add(kRoEventLayer, 0);
         const int f = r.add(kRoEventFilter, l, 31);
         r.add(kRoEventMedia, f, 1);
     },
     "C>dev S:r1>a M:scene(a)>dev -:bf(a)>b*,c*"},
    {"a filter on buffers with nothing to filter stays out", true, true, 0,
     [](ShowRig& r) { r.add(kRoEventFilter, r.layer({1}), 31); }, "C>dev S:r1>a M:scene(a)>dev"},
};

TEST(TiskRenderSessionChain, TimelinesBecomeTheirChains) {
    for (const ChainCase& c : kChains) {
        ShowRig rig(c.video, c.scene);
        c.build(rig);
        roRenderSession session(*rig.group, *rig.device, rig.theater, rig.renderers, nullptr, 0);
        EXPECT_EQ(Prepare(rig, session, c.flags), c.chain) << c.what;
    }
}

TEST(TiskRenderSessionChain, PlugsAndSettingsCarryTheEntries) {
    ShowRig rig(true, true);
    Transition(rig);
    rig.theater.LockWrite();
    int channel = 0, layerB = 0, media = 0;
    rig.theater.GetEventChild(rig.theater.LiveContainer(), 2, &layerB);
    rig.theater.GetRecord(layerB)->SetInt32(kRoSceneID, 9);
    rig.theater.GetRecord(layerB)->SetInt32(kRoZOrder, 3);
    rig.theater.GetEventChild(layerB, 0, &channel);
    rig.theater.GetEventChild(channel, 0, &media);
    rig.theater.GetRecord(media)->SetInt32(kRoChannelID, 4);
    rig.theater.UnlockWrite();
    mo_time_rec tick{};
    tick.real_time = 777;
    roRenderSession session(*rig.group, *rig.device, rig.theater, rig.renderers, nullptr, 0);
    session.SetTime(tick);
    ASSERT_EQ(session.PrepareRender(0x1000, 0), 0);
    std::vector<roInstruction*> chain;
    for (roInstruction* in = session.Chain(); in; in = in->next)
        chain.push_back(in);
    ASSERT_EQ(chain.size(), 5u);
    roInstruction* src = chain[2];
    EXPECT_EQ(src->settings.realTime, 777);
    EXPECT_EQ(src->settings.renderFlags, 0x1000) << "other bits reach the renderers";
    EXPECT_EQ(src->settings.session, &session);
    EXPECT_EQ(src->settings.theaterTable, rig.theater.Table());
    EXPECT_EQ(src->sampleCount, 1);
    const roInstruction* mix = chain[3];
    ASSERT_EQ(mix->inputCount, 2);
    EXPECT_EQ(mix->inputPlugs[0].transitionSide, 0);
    EXPECT_EQ(mix->inputPlugs[1].transitionSide, 1);
    EXPECT_NE(mix->inputPlugs[1].transitionEventID, 0);
    EXPECT_EQ(mix->inputPlugs[1].sceneID, 9);
    EXPECT_EQ(mix->inputPlugs[1].layerZOrder, 3);
    EXPECT_EQ(mix->inputPlugs[1].channelID, 4);
    EXPECT_EQ(mix->inputPlugs[1].sourceID, 2);
    EXPECT_NE(mix->inputPlugs[1].record, nullptr);
    EXPECT_EQ(mix->inputPlugs[1].format, &mix->inputFormats[1]);
    EXPECT_EQ(mix->outputFormats[1].Width(), 16) << "sides are the device's size";
    const roInstruction* t = chain[4];
    EXPECT_EQ(t->settings.transitionFlags, 0) << "no media before the transition";
    EXPECT_NE(t->settings.record, nullptr);
    EXPECT_EQ(t->inputPlugs[0].record, nullptr);
    session.CancelRender();
}

// A shot's channel holds its source and, sorted before it, the key filter;
// the keyer finds its settings by the 'rcid' of the record it is handed.
TEST(TiskRenderSessionChain, AFilterOfAChannelIsHandedTheChannelsRecord) {
    ShowRig rig(true, true);
    const int layer = rig.add(kRoEventLayer, 0);
    const int channel = rig.add(kRoEventGroup, layer);
    const int filter = rig.add(kRoEventFilter, channel, 30);
    rig.add(kRoEventMedia, channel, 1);
    rig.theater.LockWrite();
    rig.theater.GetRecord(channel)->SetInt32(kRoChromaConfigID, 77);
    rig.theater.GetRecord(filter)->SetInt32(kRoZOrder, -10000000);
    rig.theater.UnlockWrite();
    roRenderSession session(*rig.group, *rig.device, rig.theater, rig.renderers, nullptr, 0);
    ASSERT_EQ(session.PrepareRender(0, 0), 0);
    EXPECT_EQ(Describe(rig, session.Chain()), "C>dev S:r1>a M:gen(a)>b M:scene(b)>dev");
    const roInstruction* keyed = nullptr;
    for (roInstruction* in = session.Chain(); in; in = in->next)
        if (in->renderer && rig.name(in->renderer) == "gen") keyed = in;
    ASSERT_NE(keyed, nullptr);
    ASSERT_EQ(keyed->inputCount, 1);
    ASSERT_NE(keyed->inputPlugs[0].record, nullptr);
    EXPECT_EQ(keyed->inputPlugs[0].record->RecordID(), channel);
    EXPECT_EQ(roChromaKeyRenderer::DataIDForInput(keyed->inputPlugs[0]), 77);
    session.CancelRender();
}

// A scene renderer that notes which filters it holds while it draws.
class FilterSeeingScene : public roSceneRenderer {
public:
    int ClassID() override { return 0; }
    void UpdateProjectionSize(int, int) override {}
    void set_texture(roBuffer*, const moMediaRecord*, const ro_render_plug&, int, int) override {}
    void clear_zbuffer() override {}
    void unbind_all_textures() override {}
    // Kept as handed, as the drawing's filter handler keeps it.
    void SetFilterStack(roBufferGroup*, roOutputDevice*, roInstruction** filters, int count) override {
        m_filters = filters;
        m_count = count;
    }
    void ClearFilterStack() override {
        m_filters = nullptr;
        m_count = 0;
    }
    int Render(ro_render_plug*, int, ro_render_plug*, int, ro_render_settings&) override {
        m_drawnWith.clear();
        for (int i = 0; i < m_count; ++i)
            m_drawnWith.push_back(m_filters[i]->renderer);
        return 0;
    }
    roInstruction** m_filters = nullptr;
    int m_count = 0;
    std::vector<const roRenderer*> m_drawnWith;
};

// A filter on buffers reaches the scene renderer for the pass that draws it, and leaves it with
// that pass: the device's scene renderer serves every session drawing on the device.
TEST(TiskRenderSessionPass, TheSceneRendererDrawsWithThePassFilters) {
    ShowRig rig(true, false);
    auto* scene = new FilterSeeingScene;
    rig.device->m_scene = scene; // the device holds the one reference
    rig.names[scene] = "scene";
    const int filter = rig.add(kRoEventFilter, rig.add(kRoEventLayer, 0), 31);
    rig.add(kRoEventMedia, filter, 1);
    roRenderSession session(*rig.group, *rig.device, rig.theater, rig.renderers, nullptr, 0);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        scene->m_drawnWith.clear();
        ASSERT_EQ(session.PrepareAndRender(0, 0), 0);
        ASSERT_EQ(scene->m_drawnWith.size(), 1u);
        EXPECT_EQ(rig.name(scene->m_drawnWith[0]), "bf");
        EXPECT_EQ(scene->m_count, 0) << "given back with the pass";
    }
    // Preparing hands the scene nothing yet: another session may draw on the device meanwhile.
    ASSERT_EQ(session.PrepareRender(0, 0), 0);
    EXPECT_EQ(scene->m_count, 0);
    session.CancelRender();
}

TEST(TiskRenderSessionPass, RendersTheTimelineIntoTheDevice) {
    struct Case {
        int flags;
        const char* log;
    };
    const Case cases[] = {
        {0, "begin-cue cue:r1 cue:r2 end-cue use:5 render:r1 render:r2 render:scene render:tr end-use"},
        {0x200,
         "begin-cue cue:r1 cue:r2 end-cue use:5 render:r1 render:r2 render:scene render:tr end-use:read"},
        {0x8, "cue:r1 cue:r2"},
    };
    for (const Case& c : cases) {
        ShowRig rig(true, true);
        Transition(rig);
        rig.byKey[1]->m_hasCue = true;
        rig.byKey[2]->m_hasCue = true;
        roRenderSession session(*rig.group, *rig.device, rig.theater, rig.renderers, nullptr, 0);
        mo_time_rec tick{};
        tick.tick = 5;
        session.SetTime(tick);
        EXPECT_EQ(session.PrepareAndRender(c.flags, 0), 0);
        EXPECT_EQ(rig.log.joined(), c.log) << c.flags;
        EXPECT_EQ(PaintedTick(rig.device->LockForReading()), c.flags == 8 ? 0 : 5);
        for (unsigned i = 0; i < rig.group->BufferCount(); ++i)
            EXPECT_FALSE(rig.group->BufferAt(i)->is_in_use());
        EXPECT_EQ(session.Chain(), nullptr) << "the pass is over";
    }
}

TEST(TiskRenderSessionPass, ARendererBorrowsAnotherRenderersFrame) {
    ShowRig rig;
    rig.add(kRoEventMedia, 0, 1);
    rig.add(kRoEventMedia, 0, 2);
    roRenderSession session(*rig.group, *rig.device, rig.theater, rig.renderers, nullptr, 0);
    mo_time_rec tick{};
    tick.tick = 3;
    session.SetTime(tick);
    struct Borrowed {
        int result = 1, noRenderer = 0;
        bool already = true;
        unsigned char fill = 0;
        long long painted = 0;
        int returned = 0, nullReturned = 0;
    } got;
    rig.byKey[2]->m_onRender = [&](ro_render_settings& settings) {
        roBuffer* buffer = nullptr;
        got.result = settings.session->BorrowVideoBuffer(1, &buffer, 1, &got.already);
        if (buffer) {
            got.fill = buffer->LockForReading()[8];
            got.painted = PaintedTick(buffer->LockForReading());
            got.returned = settings.session->ReturnVideoBuffer(buffer);
        }
        got.noRenderer = settings.session->BorrowVideoBuffer(99, &buffer, 0, nullptr);
        got.nullReturned = settings.session->ReturnVideoBuffer(nullptr);
    };
    ASSERT_EQ(session.PrepareAndRender(0, 0), 0);
    EXPECT_EQ(got.result, 0);
    EXPECT_FALSE(got.already);
    EXPECT_EQ(got.fill, 0x10);
    EXPECT_EQ(got.painted, 3);
    EXPECT_EQ(got.returned, 0);
    EXPECT_EQ(got.noRenderer, -2071);
    EXPECT_EQ(got.nullReturned, -22);
    // The sources render before anything is drawn into the device.
    EXPECT_EQ(rig.log.joined("render"), "render:r1 render:r2 render:r1 render:mix render:mix");
    for (unsigned i = 0; i < rig.group->BufferCount(); ++i)
        EXPECT_FALSE(rig.group->BufferAt(i)->is_in_use());
}

// A source that paints its picture once, and again only when told.
class StillRenderer : public PaintRenderer {
public:
    using PaintRenderer::PaintRenderer;
    bool m_repaint = true;

protected:
    void draw(ro_render_plug* inputs, int inCount, ro_render_plug* outputs, int outCount,
              ro_render_settings& settings) override {
        if (!m_repaint) return;
        m_repaint = false;
        PaintRenderer::draw(inputs, inCount, outputs, outCount, settings);
    }
};

// A mixer that puts its first input's tick on its outputs without taking the buffers' locks,
// which in the base count as changes.
class PeekMixer : public PaintRenderer {
public:
    PeekMixer(CallLog* log, std::string name) : PaintRenderer(log, std::move(name), 0, moMediaRecord()) {}

protected:
    void draw(ro_render_plug* inputs, int inCount, ro_render_plug* outputs, int outCount,
              ro_render_settings&) override {
        for (int o = 0; o < outCount && inCount > 0; ++o)
            std::memcpy(outputs[o].buffer->get_aligned_pointer(), inputs[0].buffer->get_aligned_pointer(), 8);
    }
};

// A video pass that would draw into the device what the pass before drew, over the picture that
// pass left, draws nothing there: its sources still run, and anything that could change the
// picture (a new frame, an edit of the timeline, another session's pass on the device) draws again.
TEST(TiskRenderSessionPass, APassThatWouldRepeatTheLastDrawingKeepsTheDevicesPicture) {
    struct Case {
        const char* name;
        bool layered; // the media stands in a layer composed by the scene renderer
        std::function<void(ShowRig&, StillRenderer&, roRenderSession&)> between;
        bool drawsAgain;
    };
    const Case cases[] = {
        {"nothing changed", false, [](ShowRig&, StillRenderer&, roRenderSession&) {}, false},
        {"nothing changed in a layer", true, [](ShowRig&, StillRenderer&, roRenderSession&) {}, false},
        {"a new frame", false,
         [](ShowRig&, StillRenderer& still, roRenderSession&) { still.m_repaint = true; }, true},
        {"a new frame in a layer", true,
         [](ShowRig&, StillRenderer& still, roRenderSession&) { still.m_repaint = true; }, true},
        {"an edit of the timeline", true,
         [](ShowRig& rig, StillRenderer&, roRenderSession&) {
             rig.theater.LockWrite();
             rig.theater.UnlockWrite();
         },
         true},
        {"another session drew on the device", false,
         [](ShowRig&, StillRenderer&, roRenderSession& session) {
             std::unique_ptr<roRenderSession> other(session.Duplicate());
             ASSERT_EQ(other->PrepareAndRender(0, 0), 0);
         },
         true},
        {"another pass's flags", false, [](ShowRig&, StillRenderer&, roRenderSession&) {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShowRig rig;
        Ref<PeekMixer> peek(&rig.log, "mix");
        rig.device->m_mixer = peek.get();
        if (c.layered) rig.device->m_scene = new PeekMixer(&rig.log, "scene");
        auto* still = new StillRenderer(&rig.log, "still", 0x60, VideoFormat(16, 4));
        rig.install(6, still);
        if (c.layered)
            rig.layer({6});
        else
            rig.add(kRoEventMedia, 0, 6);
        roRenderSession session(*rig.group, *rig.device, rig.theater, rig.renderers, nullptr, 0);
        mo_time_rec tick{};
        tick.tick = 1;
        session.SetTime(tick);
        ASSERT_EQ(session.PrepareAndRender(0, 0), 0);
        EXPECT_TRUE(session.DrewLastPass());
        const std::string mixer = c.layered ? "render:scene" : "render:mix";
        ASSERT_EQ(rig.log.joined("render"), "render:still " + mixer);
        EXPECT_EQ(PaintedTick(rig.device->get_aligned_pointer()), 1);
        c.between(rig, *still, session);
        const long long painted = still->m_repaint ? 2 : 1;
        rig.log.clear();
        tick.tick = 2;
        session.SetTime(tick);
        const bool otherFlags = std::string(c.name) == "another pass's flags";
        // Reading the output back changes nothing the device shows.
        ASSERT_EQ(session.PrepareAndRender(
                      otherFlags ? roRenderSession::kQualityHigh : roRenderSession::kReadBack, 0),
                  0);
        EXPECT_EQ(session.DrewLastPass(), c.drawsAgain);
        EXPECT_EQ(rig.log.joined("render"), c.drawsAgain ? "render:still " + mixer : "render:still");
        EXPECT_EQ(PaintedTick(rig.device->LockForReading()), painted)
            << "the device shows the source's newest picture";
        EXPECT_NE(rig.log.joined("use:"), "") << "the device is used for every pass";
        for (unsigned i = 0; i < rig.group->BufferCount(); ++i)
            EXPECT_FALSE(rig.group->BufferAt(i)->is_in_use());
    }
}

// Sound is never kept: every pass makes the next block. An empty timeline's video is cleared
// once and kept after.
TEST(TiskRenderSessionPass, SoundPassesAlwaysDrawAndAnEmptyPictureIsClearedOnce) {
    for (const bool video : {false, true}) {
        SCOPED_TRACE(video);
        ShowRig rig(video);
        roRenderSession session(*rig.group, *rig.device, rig.theater, rig.renderers, nullptr, 0);
        std::vector<bool> drew;
        for (long long t = 1; t <= 3; ++t) {
            mo_time_rec tick{};
            tick.tick = t;
            session.SetTime(tick);
            ASSERT_EQ(session.PrepareAndRender(0, 0), 0);
            drew.push_back(session.DrewLastPass());
        }
        EXPECT_EQ(drew, (std::vector<bool>{true, !video, !video}));
    }
}

TEST(TiskRenderSessionPass, EveryThirtiethPassRecyclesTheGroup) {
    for (const int flags : {0, 0x40}) {
        ShowRig rig;
        rig.add(kRoEventMedia, 0, 1);
        roRenderSession session(*rig.group, *rig.device, rig.theater, rig.renderers, nullptr, 0);
        // A buffer of another size that nobody has used for ages: the next
        // recycling drops it.
        roBuffer* stale = nullptr;
        ASSERT_EQ(rig.group->CreateBuffer(VideoFormat(8, 2), 1, -1, &stale, 0), 0);
        stale->m_inUseTime = 0;
        auto present = [&] {
            for (unsigned i = 0; i < rig.group->BufferCount(); ++i)
                if (rig.group->BufferAt(i) == stale) return true;
            return false;
        };
        int passes = 0;
        while (present() && passes < 100) {
            ASSERT_EQ(session.PrepareAndRender(flags, 0), 0);
            ++passes;
        }
        EXPECT_EQ(passes, flags ? 1 : 30) << flags;
    }
}

TEST(TiskRenderSessionPass, EntryArrayGrowsToTheTimeline) {
    ShowRig rig;
    // 16 layers of three entries and two media at top level: 50 entries.
    for (int i = 0; i < 16; ++i)
        rig.layer({1 + i % 5});
    rig.add(kRoEventMedia, 0, 1);
    rig.add(kRoEventMedia, 0, 2);
    roRenderSession session(*rig.group, *rig.device, rig.theater, rig.renderers, nullptr, 0);
    EXPECT_EQ(session.EntryCapacity(), 50);
    ASSERT_EQ(session.PrepareRender(0, 0), 0);
    int sources = 0;
    for (roInstruction* in = session.Chain(); in; in = in->next)
        sources += in->inputCount == 0 && in->renderer ? 1 : 0;
    session.CancelRender();
    EXPECT_EQ(sources, 18);
    EXPECT_EQ(session.EntryCapacity(), 100) << "a full array is grown and asked again";
    // 20 layers of four entries more: 130 entries, all taken in one pass.
    for (int i = 0; i < 20; ++i)
        rig.layer({1, 2});
    ASSERT_EQ(session.PrepareRender(0, 0), 0);
    sources = 0;
    for (roInstruction* in = session.Chain(); in; in = in->next)
        sources += in->inputCount == 0 && in->renderer ? 1 : 0;
    session.CancelRender();
    EXPECT_EQ(sources, 58);
    EXPECT_EQ(session.EntryCapacity(), 150);
}

TEST(TiskRenderSessionPass, FailedPreparationLeavesNothingHeld) {
    ShowRig rig;
    rig.add(kRoEventMedia, 0, 1);
    roRenderSession session(*rig.group, *rig.device, rig.theater, rig.renderers, nullptr, 0);
    EXPECT_EQ(session.PrepareRender(0, 987654), -2134);
    EXPECT_EQ(session.Chain(), nullptr) << "the pool is as it was";
    EXPECT_EQ(session.PrepareAndRender(0, 987654), -1);
    // The read lock was let go: a writer gets in.
    auto writer = std::async(std::launch::async, [&] {
        rig.theater.LockWrite();
        rig.theater.UnlockWrite();
    });
    EXPECT_EQ(writer.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(session.PrepareAndRender(0, 0), 0);
    EXPECT_EQ(rig.log.joined("render"), "render:r1 render:mix");
}

class StatesAnalyzer : public roShotStatesAnalyzer_XI {
public:
    int QueryInterface(const char*, void**) override { return -1; }
    int AddRef() override { return ++refs; }
    int Release() override { return --refs; }
    void ShotStatesUpdated(roRenderSession* session, std::map<std::string, unsigned>&) override {
        updated.push_back(session);
    }
    void ShotStatesEnd(roRenderSession* session) override { ended.push_back(session); }
    int refs = 1;
    std::vector<roRenderSession*> updated, ended;
};

TEST(TiskRenderSessionPass, DuplicatesRenderTheSameShowAndAnalyzersHearEachPass) {
    ShowRig rig;
    rig.add(kRoEventMedia, 0, 1);
    StatesAnalyzer analyzer;
    auto* session = new roRenderSession(*rig.group, *rig.device, rig.theater, rig.renderers, nullptr, 0);
    session->SetShotStateAnalyzer(&analyzer);
    EXPECT_EQ(analyzer.refs, 2);
    roRenderSession* copy = session->Duplicate();
    EXPECT_EQ(Prepare(rig, *copy), "C>dev S:r1>a M:mix(a)>dev");
    EXPECT_EQ(session->PrepareAndRender(0, 0), 0);
    EXPECT_EQ(session->PrepareAndRender(0, 0), 0);
    EXPECT_EQ(analyzer.updated, (std::vector<roRenderSession*>{session, session}));
    delete copy;
    delete session;
    EXPECT_EQ(analyzer.ended, std::vector<roRenderSession*>{session});
    EXPECT_EQ(analyzer.refs, 1);
}

} // namespace
