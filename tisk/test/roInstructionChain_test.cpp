// Instruction chains: the pool, the optimizer's rewriting of video chains and
// the processor's binding, cueing (partly on the cue thread), rendering and
// giving back of buffers.
#include "moColourSpace.h"
#include "moMediaIDs.h"
#include "roBuffer.h"
#include "roBuffer2.h"
#include "roBufferGroup.h"
#include "roCueThread.h"
#include "roInstruction.h"
#include "roInstructionOptimizer.h"
#include "roInstructionProcessor.h"
#include "roSceneRenderer.h"
#include "roTestRenderers.h"
#include "roXIRenderer2Connection.h"
#include "roXISharableBufferCopier.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(TiskInstructionPool, InputArraysGrowOnlyAndResetKeepsPlugsPointingHome) {
    roInstruction in;
    EXPECT_EQ(in.inputCapacity, 5);
    EXPECT_EQ(in.kind, roInstruction::kInactive);
    int* ids = in.inputIDs;
    in.AllocateInputs(3);
    EXPECT_EQ(in.inputIDs, ids) << "room for 3 is there already";
    in.AllocateInputs(8);
    EXPECT_EQ(in.inputCapacity, 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(in.inputPlugs[i].format, &in.inputFormats[i]);
        EXPECT_EQ(in.inputPlugs[i].horizontalScale, 1.0f);
    }
    EXPECT_EQ(in.outputPlugs[1].format, &in.outputFormats[1]);

    moMediaRecord other;
    in.kind = roInstruction::kComposite;
    in.inputCount = 2;
    in.outputCount = 1;
    in.status = -5;
    in.inputPlugs[7].format = &other;
    in.inputPlugs[7].verticalScale = 0.5f;
    in.inputFlags[7] = 2;
    in.outputFlags[0] = 2;
    in.outputPlugs[0].horizontalScale = 0.25f;
    in.outputIDs[0] = 42;
    in.Reset();
    EXPECT_EQ(in.kind, roInstruction::kInactive);
    EXPECT_EQ(in.inputCount + in.outputCount + in.status, 0);
    EXPECT_EQ(in.inputPlugs[7].format, &in.inputFormats[7]);
    EXPECT_EQ(in.inputPlugs[7].verticalScale, 1.0f);
    EXPECT_EQ(in.inputFlags[7] + in.outputFlags[0], 0);
    EXPECT_EQ(in.outputPlugs[0].horizontalScale, 1.0f);
    EXPECT_EQ(in.outputIDs[0], 42) << "ids are the filler's to set";
}

TEST(TiskInstructionPool, HandsOutInPoolOrderAndGrowsPastItsFirstInstructions) {
    roInstructionGroup group;
    EXPECT_EQ(group.PoolSize(), 19);
    std::vector<roInstruction*> handed;
    for (int i = 0; i < 25; ++i)
        handed.push_back(group.GetInstruction());
    EXPECT_EQ(group.PoolSize(), 25);
    EXPECT_EQ(group.GetStartOfChain(), handed[0]);
    roInstruction* aside = group.GetUninsertedInstruction();
    EXPECT_EQ(aside->previous, nullptr);
    EXPECT_EQ(handed[24]->next, nullptr) << "not put into the chain";
    group.InsertInstruction(nullptr);
    group.InsertInstruction(aside);
    int length = 0;
    roInstruction* last = nullptr;
    for (roInstruction* in = group.GetStartOfChain(); in; in = in->next) {
        EXPECT_EQ(in->previous, last);
        last = in;
        ++length;
    }
    EXPECT_EQ(length, 26);
    EXPECT_EQ(last, aside);

    handed[3]->kind = roInstruction::kClear;
    group.RestoreAll();
    EXPECT_EQ(group.HandedOut(), 0);
    EXPECT_EQ(handed[3]->kind, roInstruction::kInactive);
    EXPECT_EQ(group.GetInstruction(), handed[0]) << "reused from the start";
    EXPECT_EQ(handed[0]->next, nullptr);
    EXPECT_EQ(group.PoolSize(), 26);
}

// A chain: a clear, a source and a mix of the source onto the device.
struct OptimizerChain {
    CallLog log;
    roInstructionGroup group;
    Ref<CanvasDevice> device{&log, VideoFormat(64, 32)};
    Ref<PaintRenderer> source;
    Ref<MixRenderer> mixer{&log, "mix"};
    roInstruction* clear;
    roInstruction* src;
    roInstruction* mix;

    explicit OptimizerChain(const moMediaRecord& format) : source(&log, "src", 1, format) {
        clear = group.GetInstruction();
        clear->kind = roInstruction::kClear;
        clear->outputCount = 1;
        clear->outputIDs[0] = -1;
        src = group.GetInstruction();
        src->kind = roInstruction::kSourceRender;
        src->renderer = source.get();
        src->outputCount = 1;
        src->outputIDs[0] = 7;
        source->OutputFormat(src->outputFormats[0], 0);
    }
    roInstruction* add_user(int input, int output, roRenderer* renderer) {
        roInstruction* in = group.GetInstruction();
        in->kind = roInstruction::kComposite;
        in->renderer = renderer;
        in->inputCount = 1;
        in->inputIDs[0] = input;
        in->inputFormats[0] = src->outputFormats[0];
        in->outputCount = 1;
        in->outputIDs[0] = output;
        in->outputFormats[0] = src->outputFormats[0];
        return in;
    }
    void optimize(int quality) {
        moMediaRecord preferred, scratch;
        device->GetPreferredOutputFormat(preferred, 0);
        roInstructionOptimizer::Optimize(clear, *device, preferred, scratch, quality);
    }
};

TEST(TiskInstructionOptimizer, ReducesLargeSourcesItsRendererAccepts) {
    struct Case {
        int width, height, quality;
        bool accepts;
        int newWidth, newHeight;
    };
    const Case cases[] = {
        {3000, 1000, 2, true, 1500, 500},  {640, 360, 2, true, 640, 360},
        {1920, 1080, 3, true, 1920, 1080}, {1920, 1080, 2, true, 960, 540},
        {1920, 1080, 1, true, 480, 270},   {5000, 1000, 2, true, 1250, 250},
        {1442, 500, 2, true, 722, 251},    {3000, 1000, 2, false, 3000, 1000},
        {2100, 400, 3, true, 1050, 200},   {1000, 3000, 3, true, 500, 1500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " q" +
                     std::to_string(c.quality));
        OptimizerChain chain(VideoFormat(c.width, c.height));
        std::vector<moMediaRecord> asked;
        chain.source->m_canOutput = [&](const moMediaRecord& f) {
            asked.push_back(f);
            return c.accepts && f.Width() != 64;
        };
        roInstruction* mix = chain.add_user(7, -1, chain.mixer.get());
        chain.optimize(c.quality);
        EXPECT_EQ(chain.src->outputFormats[0].Width(), c.newWidth);
        EXPECT_EQ(chain.src->outputFormats[0].Height(), c.newHeight);
        EXPECT_EQ(chain.src->outputPlugs[0].format, &chain.src->outputFormats[0]);
        EXPECT_EQ(mix->inputFormats[0].Width(), c.newWidth);
        EXPECT_EQ(mix->inputFormats[0].Height(), c.newHeight);
        EXPECT_EQ(mix->inputFormats[0].BytesPerRow(),
                  moColourSpace::BytesPerRow(c.newWidth, moColourSpace::kRGBA, false));
        EXPECT_FLOAT_EQ(mix->inputPlugs[0].horizontalScale, static_cast<float>(c.newWidth) / c.width);
        EXPECT_FLOAT_EQ(mix->inputPlugs[0].verticalScale, static_cast<float>(c.newHeight) / c.height);
        EXPECT_EQ(mix->outputFormats[0].Width(), c.width) << "the device's side keeps its size";
        const bool reduced = c.newWidth != c.width;
        if (reduced) {
            EXPECT_EQ(asked.back().ColourSpace(), static_cast<int>(moColourSpace::kRGBA));
        }
    }
}

TEST(TiskInstructionOptimizer, SizesFollowSingleInputChainsButNotTransitionSides) {
    for (const int sideFlag : {0, 2}) {
        OptimizerChain chain(VideoFormat(3000, 1000));
        chain.source->m_canOutput = [](const moMediaRecord& f) { return f.Width() == 1500; };
        roInstruction* filter = chain.add_user(7, 8, chain.mixer.get());
        filter->outputFlags[0] = sideFlag;
        roInstruction* mix = chain.add_user(8, -1, chain.mixer.get());
        roInstruction* other = chain.add_user(9, -1, chain.mixer.get());
        chain.optimize(2);
        const int expect = sideFlag ? 3000 : 1500;
        EXPECT_EQ(filter->inputFormats[0].Width(), 1500);
        EXPECT_EQ(filter->outputFormats[0].Width(), expect) << sideFlag;
        EXPECT_EQ(mix->inputFormats[0].Width(), expect) << sideFlag;
        EXPECT_FLOAT_EQ(mix->inputPlugs[0].horizontalScale, sideFlag ? 1.0f : 0.5f);
        EXPECT_EQ(mix->outputFormats[0].Width(), 3000);
        EXPECT_EQ(other->inputFormats[0].Width(), 3000) << "another id is left alone";
    }
}

TEST(TiskInstructionOptimizer, SourcesTakeThePreferredColourSpaceWithTheirUsers) {
    struct Case {
        unsigned have;
        bool accepts;
        unsigned expect;
    };
    const Case cases[] = {
        {moColourSpace::krgb_, true, moColourSpace::kRGBA},
        {moColourSpace::krgb_, false, moColourSpace::krgb_},
        {moColourSpace::krgba, true, moColourSpace::krgba},
        {moColourSpace::k2vuy, true, moColourSpace::kRGBA},
    };
    for (const Case& c : cases) {
        OptimizerChain chain(VideoFormat(320, 240, c.have));
        chain.source->m_canOutput = [&](const moMediaRecord& f) { return c.accepts && f.Width() == 64; };
        roInstruction* mix = chain.add_user(7, -1, chain.mixer.get());
        chain.optimize(2);
        EXPECT_EQ(chain.src->outputFormats[0].ColourSpace(), static_cast<int>(c.expect));
        EXPECT_EQ(mix->inputFormats[0].ColourSpace(), static_cast<int>(c.expect));
        // Rows that hold the new pixels, or the buffer would be too small.
        EXPECT_EQ(chain.src->outputFormats[0].BytesPerRow(),
                  moColourSpace::BytesPerRow(320, c.expect, false));
    }
}

TEST(TiskInstructionOptimizer, FullDeviceGpuTransitionDropsTheClearOnVideoOnly) {
    struct Case {
        int classID, transitionFlags, inputs;
        bool video;
        int clearKind;
    };
    const int ci = static_cast<int>(z4CC("RcCI"));
    const Case cases[] = {
        {ci, 0, 2, true, roInstruction::kInactive},
        {ci, 2, 2, true, roInstruction::kClear},
        {ci, 0, 1, true, roInstruction::kClear},
        {static_cast<int>(z4CC("Tpnt")), 0, 2, true, roInstruction::kClear},
        {ci, 0, 2, false, roInstruction::kClear},
    };
    for (const Case& c : cases) {
        OptimizerChain chain(VideoFormat(320, 240));
        if (!c.video) chain.device->SetInt32(kMoType, static_cast<int>(kMoAudio));
        chain.mixer->m_classID = c.classID;
        roInstruction* t = chain.add_user(7, -1, chain.mixer.get());
        t->inputCount = c.inputs;
        t->inputIDs[1] = 8;
        t->settings.transitionFlags = c.transitionFlags;
        chain.optimize(2);
        EXPECT_EQ(chain.clear->kind, c.clearKind) << c.classID << " " << c.transitionFlags << " " << c.inputs;
    }
}

// Two sources mixed onto a 16 x 4 device.
struct Pass {
    CallLog log;
    Ref<roBufferGroup> groupRef;
    roBufferGroup& group = *groupRef;
    roInstructionGroup instructions;
    Ref<CanvasDevice> deviceRef{&log, VideoFormat(16, 4)};
    CanvasDevice& device = *deviceRef;
    Ref<PaintRenderer> r1Ref{&log, "r1", 0x11, VideoFormat(16, 4)};
    PaintRenderer& r1 = *r1Ref;
    Ref<PaintRenderer> r2Ref{&log, "r2", 0x22, VideoFormat(16, 4)};
    PaintRenderer& r2 = *r2Ref;
    Ref<MixRenderer> mixerRef{&log, "mix"};
    MixRenderer& mixer = *mixerRef;
    roInstruction* clear;
    roInstruction* s1;
    roInstruction* s2;
    roInstruction* mix;
    mo_time_rec tick{};

    Pass() {
        tick.tick = 7;
        clear = instructions.GetInstruction();
        clear->kind = roInstruction::kClear;
        clear->outputCount = 1;
        clear->outputIDs[0] = -1;
        s1 = source(r1, group.AllocateBufferID());
        s2 = source(r2, group.AllocateBufferID());
        mix = instructions.GetInstruction();
        mix->kind = roInstruction::kComposite;
        mix->renderer = &mixer;
        mix->sampleCount = 1;
        mix->inputCount = 2;
        mix->inputIDs[0] = s1->outputIDs[0];
        mix->inputIDs[1] = s2->outputIDs[0];
        mix->inputPlugs[0].sourceID = 1;
        mix->inputPlugs[1].sourceID = 2;
        mix->outputCount = 1;
        mix->outputIDs[0] = -1;
    }
    roInstruction* source(PaintRenderer& r, int id) {
        roInstruction* in = instructions.GetInstruction();
        in->kind = roInstruction::kSourceRender;
        in->renderer = &r;
        in->sampleCount = 1;
        in->outputCount = 1;
        in->outputIDs[0] = id;
        r.OutputFormat(in->outputFormats[0], 0);
        in->settings.currentTick = &tick;
        return in;
    }
    int process(int flags, roCueThread* cue = nullptr) {
        return roInstructionProcessor::Process(clear, group, device, tick, flags, cue);
    }
    int in_use() {
        int n = 0;
        for (unsigned i = 0; i < group.BufferCount(); ++i)
            n += group.BufferAt(i)->is_in_use() ? 1 : 0;
        return n;
    }
    const unsigned char* picture() { return device.LockForReading(); }
};

TEST(TiskInstructionProcessor, RendersTheChainInOrderIntoTheDeviceAndGivesBuffersBack) {
    Pass p;
    ASSERT_EQ(p.process(roInstructionProcessor::kReadBack), 0);
    EXPECT_EQ(p.log.joined(), "begin-cue end-cue use:7 render:r1 render:r2 render:mix end-use:read");
    EXPECT_EQ(PaintedTick(p.picture()), 7);
    EXPECT_EQ(p.picture()[8], 0x11);
    EXPECT_EQ(p.picture()[9], 0x22);
    EXPECT_EQ(p.picture()[10], 0) << "the clear came first";
    ASSERT_EQ(p.mixer.m_sourceIDs.size(), 1u);
    EXPECT_EQ(p.mixer.m_sourceIDs[0], (std::vector<int>{1, 2}));
    EXPECT_EQ(p.r1.m_sawDevice, &p.device);
    EXPECT_EQ(p.s1->settings.device, nullptr) << "only while Render runs";
    EXPECT_EQ(p.group.BufferCount(), 2u);
    EXPECT_EQ(p.in_use(), 0);
    EXPECT_EQ(p.mix->outputPlugs[0].buffer, nullptr);

    // A mix of one input stamps its output with the input's change count.
    p.log.clear();
    p.mix->inputCount = 1;
    p.mix->outputIDs[0] = p.group.AllocateBufferID();
    p.mix->outputFormats[0] = VideoFormat(16, 4);
    ASSERT_EQ(p.process(0), 0);
    EXPECT_EQ(p.log.joined("end-use"), "end-use");
    roBuffer* out = nullptr;
    roBuffer* in = nullptr;
    p.group.LockBinding();
    p.group.GetAndReserveBufferByID(VideoFormat(16, 4), 1, p.mix->outputIDs[0], 0, &out);
    p.group.GetAndReserveBufferByID(VideoFormat(16, 4), 1, p.s1->outputIDs[0], 0, &in);
    p.group.UnlockBinding();
    ASSERT_TRUE(out && in);
    EXPECT_EQ(out->m_sourceStamp, in->m_changeCount);
    EXPECT_NE(in->m_changeCount, 0);
}

// Notes the filter stacks a pass hands the device's scene renderer.
class FilterWatch : public roSceneRenderer {
public:
    explicit FilterWatch(CallLog* log) : m_log(log) {}
    int ClassID() override { return 0; }
    void UpdateProjectionSize(int, int) override {}
    void set_texture(roBuffer*, const moMediaRecord*, const ro_render_plug&, int, int) override {}
    void clear_zbuffer() override {}
    void unbind_all_textures() override {}
    void SetFilterStack(roBufferGroup*, roOutputDevice*, roInstruction** filters, int count) override {
        m_filters.assign(filters, filters + count);
        m_handed = m_filters;
        m_log->add("filters:" + std::to_string(count));
    }
    void ClearFilterStack() override {
        m_filters.clear();
        m_log->add("no-filters");
    }
    CallLog* m_log;
    std::vector<roInstruction*> m_filters; // held now
    std::vector<roInstruction*> m_handed;  // the last stack handed
};

// The scene renderer belongs to the device and is shared by every session drawing on it, so it
// holds a pass's filters only while that pass has the device.
TEST(TiskInstructionProcessor, TheSceneRendererHoldsThePassFiltersOnlyWhileItDraws) {
    Pass p;
    Ref<FilterWatch> scene{&p.log};
    std::vector<roInstruction*> filters = {p.s2, p.s1};
    const roSceneFilters handed{scene.get(), filters.data(), 2};
    ASSERT_EQ(roInstructionProcessor::Process(p.clear, p.group, p.device, p.tick, 0, nullptr, &handed), 0);
    EXPECT_EQ(p.log.joined(),
              "begin-cue end-cue use:7 filters:2 render:r1 render:r2 render:mix no-filters end-use");
    EXPECT_EQ(scene->m_handed, filters);
    EXPECT_TRUE(scene->m_filters.empty());

    p.log.clear();
    ASSERT_EQ(roInstructionProcessor::Process(p.clear, p.group, p.device, p.tick,
                                              roInstructionProcessor::kCueOnly, nullptr, &handed),
              0);
    EXPECT_EQ(p.log.joined("filters"), "") << "a pass that draws nothing hands none";
    p.log.clear();
    ASSERT_EQ(p.process(0), 0);
    EXPECT_EQ(p.log.joined("filters"), "");
}

TEST(TiskInstructionProcessor, NoFrameFromAnAllocationStopsThePassBeforeAnyCue) {
    Pass p;
    p.r1.m_hasCue = true;
    p.r2.m_allocResult = -2001;
    EXPECT_EQ(p.process(0), -2001);
    EXPECT_EQ(p.log.joined(), "") << "no cue, no render, no device use";
    EXPECT_EQ(p.in_use(), 0) << "what was bound is not left marked in use";
    // Other refusals leave the instruction without its output: not cued, not drawn.
    p.r2.m_allocResult = -2014;
    p.r2.m_hasCue = true;
    EXPECT_EQ(p.process(0), 0);
    EXPECT_EQ(p.s2->status, -2042);
    EXPECT_EQ(p.log.joined(), "begin-cue cue:r1 end-cue use:7 render:r1 end-use");
    EXPECT_EQ(p.in_use(), 0);
}

TEST(TiskInstructionProcessor, EveryOtherCueableInstructionGoesToTheCueThread) {
    struct Case {
        int cueable;
        bool thread;
        std::set<std::string> onCueThread;
    };
    const Case cases[] = {
        {3, true, {"r1", "mix"}},
        {1, true, {}},
        {3, false, {}},
    };
    for (const Case& c : cases) {
        Pass p;
        roCueThread cue(4);
        p.r1.m_hasCue = true;
        p.mixer.m_hasCue = c.cueable == 3;
        p.r2.m_hasCue = c.cueable == 3;
        p.r1.m_cueResult = 9;
        ASSERT_EQ(p.process(0, c.thread ? &cue : nullptr), 0);
        std::set<std::string> away;
        for (PaintRenderer* r : {&p.r1, &p.r2, static_cast<PaintRenderer*>(&p.mixer)}) {
            if (!r->m_hasCue) continue;
            ASSERT_EQ(r->m_cueThreads.size(), 1u) << r->m_name;
            if (r->m_cueThreads[0] != std::this_thread::get_id()) away.insert(r->m_name);
        }
        EXPECT_EQ(away, c.onCueThread) << c.cueable << c.thread;
        EXPECT_EQ(p.s1->status, 9) << "the cue's answer is kept";
        // Cueing is over before the device is used.
        const std::string log = p.log.joined();
        EXPECT_LT(log.rfind("cue:"), log.find("use:7"));
        if (!c.onCueThread.empty()) {
            EXPECT_NE(log.find("finish"), std::string::npos);
        }
    }
}

TEST(TiskInstructionProcessor, CueOnlyRendersNothingAndMissingInputsSkipTheirInstruction) {
    Pass p;
    p.r1.m_hasCue = true;
    p.r2.m_hasCue = true;
    ASSERT_EQ(p.process(roInstructionProcessor::kCueOnly), 0);
    EXPECT_EQ(p.log.joined(), "cue:r1 cue:r2");
    EXPECT_EQ(p.in_use(), 0);

    p.log.clear();
    p.mix->inputIDs[1] = 999; // no buffer carries it
    ASSERT_EQ(p.process(0), 0);
    EXPECT_EQ(p.log.joined("render"), "render:r1 render:r2");
    EXPECT_EQ(p.in_use(), 0);
}

// A plug-in frame source: hands out a 5 x 3 frame whose rows are 20 bytes.
class FrameRenderer : public PaintRenderer, public roXIRenderer2Connection {
public:
    explicit FrameRenderer(CallLog* log) : PaintRenderer(log, "frame", 0, VideoFormat(5, 3)) {}
    int QueryInterface(const char* name, void** out) override {
        if (std::string(name) != "roXIRenderer2Connection") return PaintRenderer::QueryInterface(name, out);
        *out = static_cast<roXIRenderer2Connection*>(this);
        ++m_handedOut;
        return PaintRenderer::AddRef() > 0 ? 0 : -1;
    }
    int AddRef() override { return PaintRenderer::AddRef(); }
    int Release() override {
        --m_handedOut;
        return PaintRenderer::Release();
    }
    void CueRenderer2(const ro_render_settings&, roBuffer2** out) override {
        auto* frame = new roBuffer2;
        frame->SetInt32(kMoType, static_cast<int>(kMoVideo));
        frame->SetInt32(kMoWidth, 5);
        frame->SetInt32(kMoHeight, 3);
        frame->SetInt32(kMoColourSpace, static_cast<int>(moColourSpace::kRGBA));
        frame->SetInt32(kMoBytesPerRow, 20);
        frame->AllocateStorage(60);
        for (int i = 0; i < 60; ++i)
            frame->GetStorage()[i] = static_cast<unsigned char>(i + m_first);
        frame->SetDirtiedTime(1234);
        frame->SetBufferIsUpsideDown(true);
        *out = frame;
    }
    int m_handedOut = 0;
    int m_first = 1; // the frame's first byte; the others count up from it

protected:
    void draw(ro_render_plug*, int, ro_render_plug*, int, ro_render_settings&) override {}
};

TEST(TiskInstructionProcessor, PluginFramesAreCopiedIntoRenderBuffersRowByRow) {
    for (const bool wideRows : {false, true}) {
        Pass p;
        Ref<FrameRenderer> framesRef(&p.log);
        FrameRenderer& frames = *framesRef;
        p.s1->renderer = &frames;
        const int id = p.s1->outputIDs[0];
        if (wideRows) {
            // The group already has a buffer for the id, with 64-byte rows.
            roBuffer* b = nullptr;
            p.group.LockBinding();
            ASSERT_EQ(p.group.RequestBuffer(VideoFormat(5, 3), 1, id, -1, &b, 0), 0);
            p.group.UnlockBinding();
            p.group.ReturnBufferEarly(b, false);
        }
        p.mixer.m_onRender = [&](ro_render_settings&) {
            const moMediaRecord& f = *p.mix->inputPlugs[0].format;
            EXPECT_EQ(f.BytesPerRow(), 20) << "users see the frame's format";
            roBuffer* b = p.mix->inputPlugs[0].buffer;
            ASSERT_NE(b, nullptr);
            const int row = wideRows ? 64 : 20;
            EXPECT_EQ(b->BytesPerRow(), row);
            const unsigned char* bytes = b->LockForReading();
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 20; ++x)
                    ASSERT_EQ(bytes[y * row + x], y * 20 + x + 1) << y << "," << x;
            EXPECT_EQ(b->m_sampleNumber, 1234);
            EXPECT_TRUE(b->m_upsideDown);
        };
        ASSERT_EQ(p.process(0), 0);
        EXPECT_EQ(p.log.joined("render"), "render:frame render:r2 render:mix");
        EXPECT_EQ(frames.m_handedOut, 0) << "the connection is released";
        EXPECT_EQ(p.in_use(), 0);
    }
}

// A device that copies plug-in frames into render buffers itself, as a copy on the GPU does:
// straight into the picture, never through the buffer's lock.
class CopyingDevice : public CanvasDevice, public roXISharableBufferCopier {
public:
    using CanvasDevice::CanvasDevice;
    int QueryInterface(const char* name, void** out) override {
        if (std::string(name) != "roXISharableBufferCopier") return CanvasDevice::QueryInterface(name, out);
        *out = static_cast<roXISharableBufferCopier*>(this);
        return CanvasDevice::AddRef() > 0 ? 0 : -1;
    }
    int AddRef() override { return CanvasDevice::AddRef(); }
    int Release() override { return CanvasDevice::Release(); }
    int CopySharableBuffer(roBuffer2& from, roBuffer& to) override {
        const size_t size =
            std::min<size_t>(static_cast<size_t>(std::max(from.StorageSize(), 0)), to.AllocatedSize());
        if (from.GetStorage() == nullptr || to.get_aligned_pointer() == nullptr) return kErrCannotCopy;
        std::memcpy(to.get_aligned_pointer(), from.GetStorage(), size);
        ++m_copies;
        return 0;
    }
    int m_copies = 0;
};

// A mixer that reads its first input as the GPU reads a texture, past the buffer's lock, and
// puts its first bytes at the start of the device's picture.
class TextureMixer : public PaintRenderer {
public:
    explicit TextureMixer(CallLog* log) : PaintRenderer(log, "mix", 0, moMediaRecord()) {}

protected:
    void draw(ro_render_plug* inputs, int inCount, ro_render_plug* outputs, int outCount,
              ro_render_settings&) override {
        if (inCount < 1 || outCount < 1) return;
        unsigned char* to = outputs[0].buffer->Lock();
        if (to != nullptr) std::memcpy(to, inputs[0].buffer->get_aligned_pointer(), 8);
        outputs[0].buffer->Unlock();
    }
};

// A plug-in frame the device copied into the render buffer is a write of that buffer, as a copy
// of its bytes is: a pass that may keep the device's picture draws the frame, the same render
// buffer pass after pass, and the device shows the newest frame.
TEST(TiskInstructionProcessor, AFrameTheDeviceCopiesInIsANewPictureToAPassThatMayKeep) {
    CallLog log;
    Ref<roBufferGroup> group;
    roInstructionGroup instructions;
    Ref<CopyingDevice> device(&log, VideoFormat(16, 4));
    Ref<FrameRenderer> frames(&log);
    Ref<TextureMixer> mixer(&log);
    mo_time_rec tick{};
    roInstruction* source = instructions.GetInstruction();
    source->kind = roInstruction::kSourceRender;
    source->renderer = frames.get();
    source->sampleCount = 1;
    source->outputCount = 1;
    source->outputIDs[0] = group->AllocateBufferID();
    frames->OutputFormat(source->outputFormats[0], 0);
    roInstruction* mix = instructions.GetInstruction();
    mix->kind = roInstruction::kComposite;
    mix->renderer = mixer.get();
    mix->sampleCount = 1;
    mix->inputCount = 1;
    mix->inputIDs[0] = source->outputIDs[0];
    mix->outputCount = 1;
    mix->outputIDs[0] = roInstruction::kDeviceID;
    source->next = mix;

    roDevicePicture picture;
    std::set<roBuffer*> buffers;
    const int firsts[] = {1, 9, 40, 40}; // each pass's frame, the last one again
    for (const int first : firsts) {
        SCOPED_TRACE(first);
        frames->m_first = first;
        picture.mayKeep = true;
        picture.depends = {1};
        roBuffer* used = nullptr;
        mixer->m_onRender = [&](ro_render_settings&) { used = mix->inputPlugs[0].buffer; };
        ASSERT_EQ(
            roInstructionProcessor::Process(source, *group, *device, tick, 0, nullptr, nullptr, &picture), 0);
        EXPECT_FALSE(picture.kept) << "a copied frame taken for the picture drawn before";
        EXPECT_EQ(device->get_aligned_pointer()[0], first) << "the device shows the newest frame";
        if (used != nullptr) buffers.insert(used);
    }
    EXPECT_EQ(device->m_copies, 4) << "every frame went through the device's copy";
    EXPECT_EQ(buffers.size(), 1u) << "each frame went into the one render buffer";
}

TEST(TiskInstructionProcessor, SingleInstructionRendersAloneAndAnswersTheRenderersResult) {
    Pass p;
    p.r1.m_hasCue = true;
    p.r1.m_renderResult = 3;
    roInstruction alone;
    alone.kind = roInstruction::kSourceRender;
    alone.renderer = &p.r1;
    alone.sampleCount = 1;
    alone.outputCount = 1;
    alone.outputIDs[0] = p.group.AllocateBufferID();
    p.r1.OutputFormat(alone.outputFormats[0], 0);
    alone.settings.currentTick = &p.tick;
    EXPECT_EQ(roInstructionProcessor::ProcessSingleInstruction(alone, p.group, p.device), 3);
    EXPECT_EQ(p.log.joined(), "cue:r1 render:r1");
    roBuffer* out = alone.outputPlugs[0].buffer;
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(out->is_in_use()) << "the caller gives it back";
    EXPECT_EQ(out->LockForReading()[8], 0x11);
    EXPECT_EQ(alone.settings.device, nullptr);
    p.group.ReturnBufferEarly(out, false);
}

} // namespace
