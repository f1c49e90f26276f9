// The buffers a programme's first frame needs, made when the GPU device is set up: the group
// hands them out on the first requests of the programme's size instead of making new ones,
// and a first frame drawn with them is the picture a later frame (and a group that made
// nothing ahead) gives.

#include "roGLTestRig.h"
#include "roOGLGroupScenes.h"
#include "roRenderSession.h"
#include "roRendererList.h"
#include "roTheater.h"
#include "soXIRenderTarget.h"
#include "zRecord.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr int kW = 320, kH = 180;

void UseProgramFilesForReadBack() {
    roOGLReadPixelSession::SetResourcesPath(HALVANE_TEST_DATA "/../../../gomber/applications/halvane/Resources");
}

// Made with TiskMakeAhead=0 in the environment while it lives.
struct NothingAhead {
    NothingAhead() { setenv("TiskMakeAhead", "0", 1); }
    ~NothingAhead() { unsetenv("TiskMakeAhead"); }
};

// A colour the GPU fills into its target, translucent, over the frame's left half.
class Fill : public roRenderer {
public:
    int ClassID() override { return static_cast<int>(z4CC("Tfla")); }
    int BufferFlags() override { return 2; }
    int OutputFormat(moMediaRecord& out, int) override {
        out = GLVideoFormat(kW, kH);
        return 0;
    }
    bool CanOutputFormat(const moMediaRecord& f) override {
        return f.Width() == kW && f.Height() == kH && static_cast<unsigned>(f.ColourSpace()) == moColourSpace::kRGBA;
    }
    int Render(ro_render_plug*, int, ro_render_plug* outputs, int count, ro_render_settings&) override {
        soXIRenderTarget* target = nullptr;
        if (count < 1 || outputs[0].buffer == nullptr ||
            outputs[0].buffer->QueryInterface("soXIRenderTarget", reinterpret_cast<void**>(&target)) != 0 ||
            target == nullptr)
            return -1;
        // The target's own clear leaves its right half opaque black.
        target->BeginRenderTarget(roGLVideoBuffer_ext::kClearOpaque);
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, kW / 2, kH);
        glClearColor(0.4f, 0.0f, 0.1f, 0.5f); // premultiplied
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        target->EndRenderTarget();
        target->Release();
        return 0;
    }
};

// A picture in memory of the frame's size, written when its buffer is not the one it last wrote.
class Picture : public roRenderer {
public:
    Picture(unsigned colourSpace, std::vector<unsigned char> bytes)
        : m_colourSpace(colourSpace), m_bytes(std::move(bytes)) {}
    int ClassID() override { return static_cast<int>(z4CC("Tpca")); }
    int BufferFlags() override { return 0; }
    int OutputFormat(moMediaRecord& out, int) override {
        out = GLVideoFormat(kW, kH, m_colourSpace);
        return 0;
    }
    bool CanOutputFormat(const moMediaRecord& f) override {
        return f.Width() == kW && f.Height() == kH && static_cast<unsigned>(f.ColourSpace()) == m_colourSpace;
    }
    int Render(ro_render_plug*, int, ro_render_plug* outputs, int count, ro_render_settings&) override {
        if (count < 1 || outputs[0].buffer == nullptr) return -1;
        roBuffer* buffer = outputs[0].buffer;
        if (buffer == m_last && buffer->m_lastUser == RendererID()) return 0;
        const size_t row = m_bytes.size() / kH;
        unsigned char* bytes = buffer->Lock();
        if (bytes == nullptr || static_cast<size_t>(buffer->BytesPerRow()) < row) {
            buffer->Unlock();
            return -1;
        }
        for (int y = 0; y < kH; ++y)
            std::memcpy(bytes + static_cast<size_t>(y) * buffer->BytesPerRow(), m_bytes.data() + row * y, row);
        buffer->Unlock();
        m_last = buffer;
        return 0;
    }

private:
    unsigned m_colourSpace;
    std::vector<unsigned char> m_bytes;
    roBuffer* m_last = nullptr;
};

// 4:2:2 pairs of a ramp and bars.
std::vector<unsigned char> Pairs() {
    std::vector<unsigned char> bytes(static_cast<size_t>(kW) * 2 * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            unsigned char* p = &bytes[(static_cast<size_t>(y) * kW + x) * 2];
            p[0] = static_cast<unsigned char>(x % 2 == 0 ? 64 + (x / 40) * 16 : 200 - (y / 30) * 20);
            p[1] = static_cast<unsigned char>(16 + (x + y) % 220);
        }
    return bytes;
}

std::vector<unsigned char> TitleBytes() {
    const std::vector<uint32_t> words = TitlePicture(kW, kH);
    std::vector<unsigned char> bytes(words.size() * 4);
    std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

// A 4:2:2 picture, a fill over it (translucent at the left, opaque black at the right) and a
// title over both, each a layer
// of the full-screen scene; the frames read back as RGBA.
struct Programme {
    GLRig rig{kW, kH};
    GroupScenes scenes{*rig.group};
    roTheater theater{1000000};
    roRendererList renderers;
    std::unique_ptr<roRenderSession> session;
    long long tick = 0;

    Programme() {
        if (!rig.ok()) return;
        roRenderer* layers[] = {new Picture(moColourSpace::k2vuy, Pairs()), new Fill,
                                new Picture(z4CC("abgr"), TitleBytes())};
        theater.LockWrite();
        int key = 0;
        for (roRenderer* layer : layers) {
            renderers.InstallRenderer(layer, ++key, 0, false);
            int event = 0, media = 0;
            theater.AddEvent(kRoEventLayer, theater.LiveContainer(), &event);
            theater.AddEvent(kRoEventMedia, event, &media, key);
            theater.GetRecord(media)->SetInt32(kRoChannelID, 1);
        }
        theater.UnlockWrite();
        session = std::make_unique<roRenderSession>(*rig.group, *rig.device, theater, renderers, &scenes, 0);
    }
    ~Programme() {
        session.reset();
        renderers.RemoveAndDeleteAll();
    }
    bool ok() { return rig.ok() && scenes.ok(); }
    std::vector<unsigned char> frame() {
        mo_time_rec t{};
        t.tick = ++tick;
        t.media_time = tick * 1000000 / 30;
        session->SetTime(t);
        EXPECT_EQ(session->PrepareAndRender(roRenderSession::kReadBack, 0), 0);
        if (session->DrewLastPass()) rig.device->Present();
        const moMediaRecord out = GLVideoFormat(kW, kH);
        std::vector<unsigned char> bytes(static_cast<size_t>(out.BytesPerRow()) * kH);
        int size = 0;
        EXPECT_EQ(rig.device->TransformReadableOutput(out), 0);
        EXPECT_EQ(rig.device->ReadOutput(bytes.data(), static_cast<int>(bytes.size()), &size), 0);
        return bytes;
    }
};

// What each kind made ahead holds: a target's surface; a picture's memory and texture; a
// 4:2:2 picture's memory, its RGB texture and the scratch it is converted in.
constexpr unsigned long long kFrame = static_cast<unsigned long long>(kW) * kH * 4;
constexpr unsigned long long kAheadBytes = kFrame + (kFrame + kFrame) + (kFrame / 2 + kFrame + kFrame);

TEST(TiskOGLMadeAhead, TheFirstRequestsOfTheProgrammeSizeGetTheBuffersMadeAhead) {
    GLRig rig(kW, kH);
    ASSERT_TRUE(rig.ok());
    roOGLVideoBufferGroup& group = *rig.group;
    EXPECT_EQ(group.BuffersWaiting(), roOGLVideoBufferGroup::kMadeAheadKinds);
    EXPECT_EQ(group.BytesWaiting(), kAheadBytes);
    EXPECT_EQ(group.BuffersAllocated(), 0);

    const struct {
        const char* what;
        unsigned colourSpace;
        int flags;
    } kinds[] = {{"target", moColourSpace::kRGBA, roGLVideoBuffer_ext::kGPUOnly},
                 {"title", z4CC("abgr"), 0},
                 {"clip", moColourSpace::k2vuy, 0}};
    std::vector<roBuffer*> taken;
    group.LockBinding();
    // Another size, or another kind of the size, is made anew.
    roBuffer* other = nullptr;
    ASSERT_EQ(group.RequestBuffer(GLVideoFormat(kW / 2, kH / 2), 1, 0, 90, &other, 2), 0);
    ASSERT_EQ(group.RequestBuffer(GLVideoFormat(kW, kH), 1, 0, 91, &other, 0), 0);
    EXPECT_EQ(group.BuffersAllocated(), 2);
    EXPECT_EQ(group.BuffersHandedFromAhead(), 0);
    long handed = 0, allocated = 2;
    for (const auto& k : kinds) {
        moMediaRecord format = GLVideoFormat(kW, kH, k.colourSpace);
        format.SetInt32(kMoYCbCrMatrix, 709);
        roBuffer* first = nullptr;
        ASSERT_EQ(group.RequestBuffer(format, 1, 0, 100 + static_cast<int>(taken.size()), &first, k.flags), 0);
        EXPECT_EQ(group.BuffersHandedFromAhead(), ++handed) << k.what;
        EXPECT_EQ(group.BuffersAllocated(), allocated) << k.what << ": no new allocation";
        auto* gl = static_cast<roGLVideoBuffer_ext*>(first);
        EXPECT_TRUE(gl->IsMadeAhead()) << k.what;
        EXPECT_FALSE(gl->HasTextureID()) << k.what << ": nothing went up yet";
        EXPECT_FALSE(gl->IsRenderTarget()) << k.what << ": nothing was drawn yet";
        EXPECT_EQ(gl->AsInt32(kMoYCbCrMatrix, 0), 709) << k.what << " takes the request's matrix";
        taken.push_back(first);
        // The second of the kind, in the same pass, is a new one.
        roBuffer* second = nullptr;
        ASSERT_EQ(group.RequestBuffer(format, 1, 0, 200 + static_cast<int>(taken.size()), &second, k.flags), 0);
        EXPECT_NE(second, first);
        EXPECT_EQ(group.BuffersHandedFromAhead(), handed) << k.what;
        EXPECT_EQ(group.BuffersAllocated(), ++allocated) << k.what;
    }
    group.UnlockBinding();
    EXPECT_EQ(group.BuffersWaiting(), 0);
    EXPECT_EQ(group.BytesWaiting(), 0u);

    NothingAhead none;
    GLRig plain(kW, kH);
    ASSERT_TRUE(plain.ok());
    EXPECT_EQ(plain.group->BuffersWaiting(), 0);
    roGLVideoBuffer_ext* made = plain.buffer(GLVideoFormat(kW, kH, z4CC("abgr")));
    ASSERT_NE(made, nullptr);
    EXPECT_FALSE(made->IsMadeAhead());
    EXPECT_EQ(plain.group->BuffersAllocated(), 1);
    made->Release();
}

// Written and unlocked but never committed, a picture made ahead still hands out its pixels as
// a buffer whose texture is made on demand does; committed, both hold the same texels.
TEST(TiskOGLMadeAhead, APictureMadeAheadUploadsWhatWasWritten) {
    GLRig rig(kW, kH);
    ASSERT_TRUE(rig.ok());
    rig.device->AcquireCurrent();
    const std::vector<unsigned char> title = TitleBytes();
    const moMediaRecord format = GLVideoFormat(kW, kH, z4CC("abgr"));
    for (bool commit : {false, true}) {
        roGLVideoBuffer_ext* ahead = rig.buffer(format);
        roGLVideoBuffer_ext* fresh = rig.buffer(format);
        ASSERT_NE(ahead, nullptr);
        ASSERT_NE(fresh, nullptr);
        EXPECT_EQ(ahead->IsMadeAhead(), !commit) << "only the first request gets it";
        for (roGLVideoBuffer_ext* b : {ahead, fresh}) {
            std::memcpy(b->Lock(), title.data(), title.size());
            b->Unlock();
            if (commit) b->Commit();
        }
        const std::vector<uint32_t> words = ReadTexture(rig.context(), fresh->GetTextureID(), kW, kH);
        EXPECT_EQ(ReadTexture(rig.context(), ahead->GetTextureID(), kW, kH), words) << "commit " << commit;
        EXPECT_EQ(std::memcmp(words.data(), title.data(), title.size()), 0) << "commit " << commit;
        int a[4] = {}, f[4] = {};
        EXPECT_EQ(ahead->GetContentRect(a), fresh->GetContentRect(f));
        EXPECT_EQ(std::memcmp(a, f, sizeof a), 0);
        ahead->Release();
        fresh->Release();
    }
    rig.device->ReleaseCurrent();
}

// The first frame of a programme drawn into the buffers made ahead is byte for byte the frame
// after it, and the first frame of a group that made nothing ahead.
TEST(TiskOGLMadeAhead, TheFirstFrameIsTheLaterFramesPicture) {
    UseProgramFilesForReadBack();
    std::vector<unsigned char> first, second, plainFirst;
    long handed = 0, allocated = 0;
    {
        Programme p;
        ASSERT_TRUE(p.ok());
        first = p.frame();
        handed = p.rig.group->BuffersHandedFromAhead();
        allocated = p.rig.group->BuffersAllocated();
        second = p.frame();
        EXPECT_EQ(p.rig.group->BuffersAllocated(), allocated) << "the second frame makes nothing";
    }
    EXPECT_EQ(handed, roOGLVideoBufferGroup::kMadeAheadKinds) << "each layer's buffer was made ahead";
    {
        NothingAhead none;
        Programme p;
        ASSERT_TRUE(p.ok());
        plainFirst = p.frame();
        EXPECT_EQ(p.rig.group->BuffersHandedFromAhead(), 0);
        EXPECT_EQ(p.rig.group->BuffersAllocated(), allocated + handed);
    }
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(first == second) << "the first frame differs from the second";
    EXPECT_TRUE(first == plainFirst) << "the first frame differs from one drawn into new buffers";
    // The three layers are in it: the title's white, the fill's red over the pairs, the pairs.
    auto at = [&](int x, int y) {
        uint32_t w = 0;
        std::memcpy(&w, first.data() + (static_cast<size_t>(y) * kW + x) * 4, 4);
        return w;
    };
    EXPECT_EQ(at(kW * 3 / 4, 10), at(kW * 3 / 4 + 40, 10)) << "the fill's right half hides the pairs";
    EXPECT_NE(at(kW / 4, 10), at(kW / 4 + 40, 10)) << "the pairs show through the fill's left half";
}

} // namespace
