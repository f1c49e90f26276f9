// The CPU chroma-key renderer inside the engine's plug model: keying a 4:2:2
// frame from the chroma record of a theater table, skipping unchanged input,
// refilling on a new timestamp, frame requests answered through the observer
// handler, wrong inputs, and its mold.
#include "ckChromaKey.h"
#include "moColourSpace.h"
#include "moMediaIDs.h"
#include "moMediaRecord.h"
#include "roBuffer.h"
#include "roChromaKeyRenderer.h"
#include "roEventKeys.h"
#include "roRenderPlug.h"
#include "zList.h"
#include "zObserver.h"
#include "zObserverHandler.h"
#include "zRecord.h"
#include "zTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

moMediaRecord Format(int width, int height, unsigned colourSpace, int rowBytes) {
    moMediaRecord f(static_cast<int>(kMoVideo));
    f.SetInt32(kMoWidth, width);
    f.SetInt32(kMoHeight, height);
    f.SetInt32(kMoColourSpace, static_cast<int>(colourSpace));
    f.SetInt32(kMoBytesPerRow, rowBytes);
    return f;
}

uint32_t uyvy(int u, int y0, int v, int y1) {
    return uint32_t(u) | uint32_t(y0) << 8 | uint32_t(v) << 16 | uint32_t(y1) << 24;
}

struct Rig {
    static constexpr int kWidth = 32, kHeight = 16;
    moMediaRecord inFormat = Format(kWidth, kHeight, z4CC("2vuy"), kWidth * 2);
    moMediaRecord outFormat = Format(kWidth, kHeight, z4CC("RGBA"), kWidth * 4);
    roBuffer in, out;
    zTable table{"chroma", 0, nullptr};
    zRecord event;
    zRecord* chroma = new zRecord;
    int chromaID = 0;
    ro_render_plug inPlug, outPlug;
    ro_render_settings settings;
    roCPUChromaKeyRenderer* renderer = new roCPUChromaKeyRenderer;

    Rig() {
        EXPECT_TRUE(in.allocate_buffer(inFormat, 1, 0));
        EXPECT_TRUE(out.allocate_buffer(outFormat, 1, 0));
        chroma->SetBool(kRoCkActive, true);
        chroma->SetInt32(kRoTimestamp, 1);
        chroma->SetBool(kRoCkUserColor, true); // the default key colour, not one from the picture
        ckParameters defaults;
        ckChromaKey::Param_Defaults(defaults);
        chroma->SetFloat(kRoCkKeyCb, defaults.keyCb);
        chroma->SetFloat(kRoCkKeyCr, defaults.keyCr);
        chromaID = table.InsertRecord(chroma);
        event.SetInt32(kRoChromaConfigID, chromaID);
        inPlug.buffer = &in;
        inPlug.format = &inFormat;
        inPlug.record = &event;
        outPlug.buffer = &out;
        outPlug.format = &outFormat;
        settings.theaterTable = &table;
        // Left half key colour, right half grey.
        Fill(uyvy(0x62, 0x98, 0x5B, 0x98), uyvy(0x80, 0x80, 0x80, 0x80));
    }
    ~Rig() { renderer->Release(); }
    void Fill(uint32_t left, uint32_t right) {
        auto* words = reinterpret_cast<uint32_t*>(in.Lock());
        for (int y = 0; y < kHeight; ++y)
            for (int w = 0; w < kWidth / 2; ++w) words[y * (kWidth / 2) + w] = w < kWidth / 4 ? left : right;
        in.Unlock();
    }
    int Render() {
        const int result = renderer->Render(&inPlug, 1, &outPlug, 1, settings);
        // As the instruction processor does after a one-in, one-out render.
        out.m_sourceStamp = in.m_changeCount;
        return result;
    }
    // Peeks at the output without counting as a change of it.
    uint32_t* Pixels() {
        const int count = out.m_changeCount;
        auto* words = reinterpret_cast<uint32_t*>(out.LockForReading());
        out.m_changeCount = count;
        return words;
    }
    uint32_t Pixel(int x, int y) { return Pixels()[y * kWidth + x]; }
};

TEST(roCPUChromaKeyRenderer, KeysTheFrameAndSkipsAnUnchangedOne) {
    Rig rig;
    ASSERT_EQ(rig.Render(), 0);
    EXPECT_EQ(rig.Pixel(2, 3), 0u) << "the key colour is gone";
    EXPECT_EQ(rig.Pixel(25, 3), 0xFF828282u) << "grey stays";
    EXPECT_EQ(rig.out.m_sampleNumber, 1);

    // The same input again: the output is not written (the mark stays).
    rig.Pixels()[0] = 0x12345678;
    ASSERT_EQ(rig.Render(), 0);
    EXPECT_EQ(rig.Pixel(0, 0), 0x12345678u);

    // A new timestamp refills the table and keys again.
    rig.chroma->SetInt32(kRoTimestamp, 2);
    rig.chroma->SetBool(kRoCkActive, false);
    ASSERT_EQ(rig.Render(), 0);
    EXPECT_NE(rig.Pixel(0, 0), 0x12345678u);
    EXPECT_EQ(rig.Pixel(2, 3) >> 24, 255u) << "inactive: the picture is converted, not keyed";

    // A changed input is keyed again as well.
    rig.chroma->SetBool(kRoCkActive, true);
    rig.chroma->SetInt32(kRoTimestamp, 3);
    ASSERT_EQ(rig.Render(), 0);
    rig.Fill(uyvy(0x80, 0x80, 0x80, 0x80), uyvy(0x80, 0x80, 0x80, 0x80));
    ASSERT_EQ(rig.Render(), 0);
    EXPECT_EQ(rig.Pixel(2, 3), 0xFF828282u);
    EXPECT_EQ(rig.renderer->ChromaDataCount(), 1);
}

TEST(roCPUChromaKeyRenderer, WrongInputsAndAMissingChromaIdFail) {
    Rig rig;
    rig.event.SetInt32(kRoChromaConfigID, 0);
    EXPECT_EQ(rig.Render(), roChromaKeyRenderer::kErrNoChromaID);
    rig.event.SetInt32(kRoChromaConfigID, rig.chromaID);
    EXPECT_EQ(rig.renderer->Render(&rig.inPlug, 1, &rig.outPlug, 0, rig.settings), -1);
    moMediaRecord small = Format(16, 16, z4CC("RGBA"), 64);
    roBuffer other;
    ASSERT_TRUE(other.allocate_buffer(small, 1, 0));
    ro_render_plug wrong = rig.outPlug;
    wrong.buffer = &other;
    wrong.format = &small;
    EXPECT_EQ(rig.renderer->Render(&rig.inPlug, 1, &wrong, 1, rig.settings), -1);
    moMediaRecord yuvOut = Format(Rig::kWidth, Rig::kHeight, z4CC("2vuy"), Rig::kWidth * 2);
    wrong.format = &yuvOut;
    wrong.buffer = &rig.in;
    EXPECT_EQ(rig.renderer->Render(&rig.inPlug, 1, &wrong, 1, rig.settings), -1);
    // A failed render leaves nothing locked: the buffers still render.
    EXPECT_EQ(rig.Render(), 0);
}

class Replies : public zObserver {
public:
    void HandleMessage(unsigned int what, zRecord* message, zRecord*, zRecord*) override {
        whats.push_back(what);
        tags.push_back(message ? message->AsInt32(z4CC("tag "), 0) : 0);
    }
    std::vector<unsigned> whats;
    std::vector<int> tags;
};

TEST(roCPUChromaKeyRenderer, AFrameRequestIsHonouredOnceAndRepliedTo) {
    Rig rig;
    zObserverHandler handler("chroma page");
    Replies replies;
    handler.AddObserver(&replies);
    auto* frame = new roChromaKeyFrame;
    frame->fChromaID = rig.chromaID;
    zRecord reply;
    reply.SetInt32(zRecord::kWhatID, static_cast<int>(z4CC("ckFr")));
    reply.SetInt32(z4CC("tag "), 7);
    void* found = nullptr;
    ASSERT_EQ(rig.renderer->QueryInterface("roXIChromaKey", &found), 0);
    auto* chroma = static_cast<roXIChromaKey*>(static_cast<xIUnknown*>(found));
    ASSERT_EQ(chroma->RequestFrame(frame, replies.ObserverID(), reply), 0);
    EXPECT_EQ(chroma->RequestFrame(frame, replies.ObserverID(), reply), -1) << "one request at a time";
    chroma->Release();

    ASSERT_EQ(rig.Render(), 0);
    // Even an unchanged frame is rendered while a request waits.
    ASSERT_EQ(rig.Render(), 0);
    EXPECT_EQ(frame->fWidth, Rig::kWidth);
    EXPECT_EQ(frame->fHeight, Rig::kHeight);
    EXPECT_EQ(frame->fRowBytes, Rig::kWidth * 2);
    ASSERT_EQ(frame->fImage.GetSize(), unsigned(Rig::kWidth * 2 * Rig::kHeight));
    EXPECT_EQ(std::memcmp(frame->fImage.GetData(), rig.in.LockForReading(), frame->fImage.GetSize()), 0);
    while (handler.ObserveOneMessage() == 0) {
    }
    ASSERT_EQ(replies.tags.size(), 1u);
    EXPECT_EQ(replies.tags[0], 7);
    EXPECT_EQ(frame->RefCount(), 1) << "the renderer let go of the frame";
    // The next request is taken again.
    EXPECT_EQ(rig.renderer->Request_WantFrame(frame, replies.ObserverID(), reply), 0);
    frame->Concrete_Release();
    handler.RemoveObserver(replies.ObserverID());
}

TEST(roCPUChromaKeyRenderer, TheMoldDescribesAndMakesOnlyChromaKeyFilters) {
    roCPUChromaKeyRendererFactoryMaker mold;
    mold.InitDescriptions();
    zRecord description;
    ASSERT_EQ(mold.GetNextDescription(description), 0);
    EXPECT_STREQ(description.AsCString("name", ""), "chroma key");
    EXPECT_STREQ(description.AsCString("url", ""), "CHROMA_KEY_URL_KEY");
    EXPECT_STREQ(description.AsCString(z4CC("type"), ""), "filter");
    zRecord again;
    EXPECT_NE(mold.GetNextDescription(again), 0);

    zList<roRenderer*> made;
    zRecord result;
    bool handled = false;
    ASSERT_EQ(mold.CreateRenderer(description, made, nullptr, nullptr, result, &handled, nullptr), 0);
    EXPECT_TRUE(handled);
    EXPECT_EQ(result.AsInt32(z4CC("mvid"), 0), 1);
    ASSERT_EQ(made.Count(), 1u);
    roRenderer* renderer = made.First();
    EXPECT_EQ(renderer->ClassID(), static_cast<int>(z4CC("RchK")));
    EXPECT_TRUE(renderer->CanOutputFormat(Format(8, 8, z4CC("RGBA"), 32)));
    EXPECT_FALSE(renderer->CanOutputFormat(Format(8, 8, z4CC("2vuy"), 16)));
    renderer->Release();

    zRecord other;
    other.SetCString(z4CC("type"), "file");
    other.SetCString("class", "chroma_key");
    zList<roRenderer*> none;
    EXPECT_EQ(mold.CreateRenderer(other, none, nullptr, nullptr, result, &handled, nullptr), -1);
    EXPECT_EQ(none.Count(), 0u);
}

} // namespace
