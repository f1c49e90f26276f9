// The renderer base, its plugs and settings, and the renderer list.
#include "moMediaRecord.h"
#include "roBuffer.h"
#include "roBufferGroup.h"
#include "roRenderPlug.h"
#include "roRenderer.h"
#include "roRendererList.h"
#include "zRecord.h"
#include "zTable.h"
#include "zTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

// Counts what the list does to it.
class ProbeRenderer : public roRenderer {
public:
    explicit ProbeRenderer(std::string* log = nullptr, int attachResult = 0)
        : m_log(log), m_attachResult(attachResult) {}
    ~ProbeRenderer() override { note(watched && watched->IsWriteLocked() ? "gone-locked" : "gone"); }
    int ClassID() override { return static_cast<int>(z4CC("Tprb")); }
    void Sleep() override { note("sleep"); }
    void Wake() override { note("wake"); }
    int AttachedToBufferGroup(roBufferGroup*) override { return m_attachResult; }
    void DetachFromBufferGroup() override { note("detach"); }
    bool DescribeReference(zRecord& out, bool) override {
        out.SetInt32("probe", RendererID());
        return true;
    }
    bool HasCueImplemenation() override { return true; }

    int cues = 0;
    zTable* watched = nullptr;

protected:
    int DoCue(ro_render_plug*, int, ro_render_settings&) override { return ++cues; }

private:
    void note(const char* what) {
        if (m_log) *m_log += std::string(what) + " ";
    }
    std::string* m_log;
    int m_attachResult;
};

moMediaRecord Video(int width, int height, int colourSpace, int rowBytes) {
    moMediaRecord f(static_cast<int>(kMoVideo));
    f.SetInt32(kMoWidth, width);
    f.SetInt32(kMoHeight, height);
    f.SetInt32(kMoColourSpace, colourSpace);
    f.SetInt32(kMoBytesPerRow, rowBytes);
    return f;
}

TEST(TiskRenderPlug, DefaultsAreEmpty) {
    ro_render_plug plug;
    EXPECT_EQ(plug.horizontalScale, 1.0f);
    EXPECT_EQ(plug.verticalScale, 1.0f);
    EXPECT_EQ(plug.buffer, nullptr);
    EXPECT_EQ(plug.record, nullptr);
    ro_render_settings settings;
    EXPECT_EQ(settings.device, nullptr);
}

TEST(TiskRenderer, BaseAnswersAndCue) {
    ProbeRenderer* r = new ProbeRenderer;
    ProbeRenderer* s = new ProbeRenderer;
    EXPECT_NE(r->RendererID(), 0);
    EXPECT_NE(r->RendererID(), s->RendererID());
    EXPECT_EQ(r->Duplicate(), nullptr);
    EXPECT_EQ(r->ChangeQuality(zRecord(), nullptr), -28);
    EXPECT_EQ(r->Timescale(), 0);
    EXPECT_EQ(r->BufferFlags(), 0);
    ro_render_settings settings;
    EXPECT_EQ(r->Cue(nullptr, 0, settings), 1);
    EXPECT_EQ(r->Cue(nullptr, 0, settings), 2);
    void* iface = r;
    EXPECT_EQ(r->QueryInterface("roXIDataFlowNotification", &iface), -1);
    EXPECT_EQ(iface, nullptr);
    r->Release();
    s->Release();
}

TEST(TiskRenderer, AllocatesAsItsOwnUser) {
    roBufferGroup* group = new roBufferGroup;
    ProbeRenderer* r = new ProbeRenderer;
    roBuffer* b = nullptr;
    group->LockBinding();
    ASSERT_EQ(r->AllocateBuffer(*group, Video(4, 4, static_cast<int>(moColourSpace::krgba), 16), 1, 0, 0, &b),
              0);
    group->UnlockBinding();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->m_lastUser, r->RendererID());
    r->Release();
    group->Release();
}

TEST(TiskRenderer, ImagePlugsTakeTheirFactsFromFormatOrBuffer) {
    roBuffer buffer;
    const int rgba = static_cast<int>(moColourSpace::krgba);
    const int yuv = static_cast<int>(moColourSpace::k2vuy);
    ASSERT_TRUE(buffer.allocate_buffer(Video(8, 2, yuv, 64), 1, 0));
    moMediaRecord wanted = Video(4, 2, rgba, 32);

    ro_render_plug noFormat;
    noFormat.buffer = &buffer;
    const int changes = buffer.m_changeCount;
    EXPECT_EQ(roRenderer::LockImagePlug(noFormat, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(buffer.m_changeCount, changes) << "the buffer was not locked";
    ro_render_plug noBuffer;
    noBuffer.format = &wanted;
    EXPECT_EQ(roRenderer::LockImagePlugForReading(noBuffer, nullptr, nullptr, nullptr, nullptr), nullptr);

    ro_render_plug plug;
    plug.buffer = &buffer;
    plug.format = &wanted;
    int w = 0, h = 0, cs = 0, rb = 0;
    EXPECT_NE(roRenderer::LockImagePlug(plug, &w, &h, &cs, &rb), nullptr);
    roRenderer::UnlockImagePlug(plug);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(cs, rgba);
    EXPECT_EQ(rb, 64) << "row bytes are what the buffer holds";
    cs = 0;
    EXPECT_NE(roRenderer::LockImagePlugForReading(plug, &w, &h, &cs, nullptr), nullptr);
    roRenderer::UnlockImagePlugForReading(plug);
    EXPECT_EQ(cs, rgba) << "without row bytes the plug's colour space";
    EXPECT_NE(roRenderer::LockImagePlugForReading(plug, &w, &h, &cs, &rb), nullptr);
    roRenderer::UnlockImagePlugForReading(plug);
    EXPECT_EQ(cs, yuv) << "with row bytes the buffer's colour space";
    EXPECT_EQ(rb, 64);
}

TEST(TiskRendererList, InstallBorrowRemove) {
    std::string log;
    roRendererList list;
    ProbeRenderer* a = new ProbeRenderer(&log);
    EXPECT_FALSE(list.InstallRenderer(nullptr, 1, 0, false));
    EXPECT_FALSE(list.InstallRenderer(a, 0, 0, false));
    ASSERT_TRUE(list.InstallRenderer(a, 5, 100, true));
    EXPECT_EQ(log, "wake ");
    ProbeRenderer* b = new ProbeRenderer(&log);
    EXPECT_FALSE(list.InstallRenderer(b, 5, 200, false)) << "a key in use";
    roRenderer* borrowed = nullptr;
    ASSERT_TRUE(list.BorrowRenderer(5, &borrowed));
    EXPECT_EQ(borrowed, a);
    EXPECT_FALSE(list.BorrowRenderer(6, &borrowed));
    EXPECT_EQ(borrowed, nullptr);
    ASSERT_TRUE(list.InstallRenderer(b, -3, 200, false));
    int key = 0, asset = 0;
    roRenderer* at = nullptr;
    ASSERT_TRUE(list.RendererAt(0, &at, &key, &asset));
    EXPECT_EQ(key, -3) << "keys ordered as signed integers";
    EXPECT_EQ(at, b);
    ASSERT_TRUE(list.RendererAt(1, nullptr, &key, &asset));
    EXPECT_EQ(asset, 100);
    EXPECT_FALSE(list.RendererAt(2, nullptr, nullptr, nullptr));
    EXPECT_EQ(list.CreateAndBorrowRenderer(9, &at, 0), -28);

    log.clear();
    roRenderer* removed = list.RemoveRenderer(5);
    ASSERT_EQ(removed, a);
    EXPECT_EQ(log, "sleep ");
    EXPECT_EQ(removed->RefCount(), 1) << "alive for the caller";
    EXPECT_EQ(list.RemoveRenderer(5), nullptr);
    removed->Release();
    EXPECT_EQ(log, "sleep gone ");
    log.clear();
    list.RemoveAndDeleteAll();
    EXPECT_EQ(log, "gone ") << "never woken, so not put to sleep";
    EXPECT_EQ(list.Count(), 0);
}

TEST(TiskRendererList, AttachErrorsAreDescribed) {
    roRendererList list;
    ProbeRenderer* ok = new ProbeRenderer(nullptr, 0);
    ProbeRenderer* bad = new ProbeRenderer(nullptr, -77);
    list.InstallRenderer(ok, 1, 0, false);
    list.InstallRenderer(bad, 2, 0, false);
    zRecord errors;
    list.AttachAllToGroup(nullptr, &errors);
    ASSERT_EQ(errors.ChildCount(), 1);
    EXPECT_EQ(errors.Child(0)->AsInt32("error", 0), -77);
    EXPECT_EQ(errors.Child(0)->AsInt32("probe", 0), bad->RendererID());
    list.AttachAllToGroup(nullptr, nullptr);
    list.RemoveAndDeleteAll();
}

TEST(TiskRendererList, RecyclingReleasesStaleRenderersUnderTheTableLock) {
    std::string log;
    roRendererList list;
    zTable table("theater", 0, nullptr);
    for (int key = 1; key <= 4; ++key) {
        ProbeRenderer* r = new ProbeRenderer(&log);
        r->watched = &table;
        list.InstallRenderer(r, key, 0, true);
    }
    log.clear();
    roRenderer* fresh = nullptr;
    // Entries installed before the cutoff are stale unless borrowed since.
    const long long cutoff = zTime::MicroNow() + 1;
    while (zTime::MicroNow() <= cutoff) {
    }
    list.BorrowRenderer(3, &fresh);
    list.recycle_during_lock(cutoff, &table);
    EXPECT_EQ(log, "sleep gone-locked sleep gone-locked sleep gone-locked ");
    EXPECT_EQ(list.Count(), 1);
    EXPECT_TRUE(list.BorrowRenderer(3, &fresh));
    EXPECT_FALSE(table.IsWriteLocked());
    list.RemoveAndDeleteAll();
}

} // namespace
