#include "eOrimSampleDrawCell.h"
#include "gridtest_support.h"
#include "orimSampleGridSource.h"
#include "zBoot.h"
#include "zObserver.h"
#include "zObserverHandler.h"

#include <gtest/gtest.h>

namespace {

class SampleBootEnvironment : public testing::Environment {
public:
    void SetUp() override { zBoot::Startup(); }
    void TearDown() override { zBoot::Shutdown(); }
};
testing::Environment* const gSampleBoot = testing::AddGlobalTestEnvironment(new SampleBootEnvironment);

constexpr unsigned kBlue = 0xFF0000FFu;
constexpr unsigned kGreen = 0xFF00FF00u;
constexpr unsigned kMark = 0xFFFF0000u;

// A concrete sample: the drag row is what a real source would add.
class Sample : public orimSampleGridSource {
public:
    using orimSampleGridSource::orimSampleGridSource;
    void SelectDrag_Row(int row) override { dragRow = row; }
    int dragRow = -1;
};

class Messages : public zObserver {
public:
    void HandleMessage(unsigned what, zRecord*, zRecord*, zRecord*) override { seen.push_back(what); }
    std::vector<unsigned> seen;
};

unsigned pixel_of(clPicture* picture, int x, int y) {
    unsigned* pixels = nullptr;
    unsigned rowBytes = 0;
    if (picture->LockPixels(&pixels, &rowBytes) != 0) return 0;
    const unsigned p =
        reinterpret_cast<unsigned*>(reinterpret_cast<unsigned char*>(pixels) + y * rowBytes)[x];
    picture->UnlockPixels();
    return p;
}

class SampleGridTest : public testing::Test {
protected:
    gridtest::TempFolder folder;
    gridtest::PurseFixture fixture{folder.Path()};
    zObserverHandler handler{"sample grid"};
    Messages messages;
    zRecord notification;

    void SetUp() override {
        folder.WritePNG("eMate.png", 20, 20, kBlue);
        folder.WritePNG("mp100.png", 7, 7, kGreen);
        handler.AddObserver(&messages);
        notification.SetUInt32(zRecord::kWhatID, z4CC("smpl"));
    }
    void TearDown() override { handler.RemoveObserver(messages.ObserverID()); }
    int drain() {
        int n = 0;
        while (handler.ObserveOneMessage() == 0)
            ++n;
        return n;
    }
};

TEST_F(SampleGridTest, CellTextsByColumnAndCursor) {
    Sample source(fixture.purse, messages.ObserverID(), notification);
    source.AddFile("/media/a.mov");
    source.AddFile("/media/b.mov");
    struct Case {
        int row, col;
        unsigned id;
        const char* text;
    };
    const Case cases[] = {
        {0, 0, z4CC("name"), "I:0,0"},      {1, 1, z4CC("name"), "/media/b.mov"},
        {1, 0, z4CC("xxxx"), "I:1,0"},      {0, 1, z4CC("samp"), "sample_text"},
        {2, 0, z4CC("name"), "<invalid>"},  {0, 2, z4CC("name"), "<invalid>"},
        {-1, 0, z4CC("name"), "<invalid>"}, {2, 0, z4CC("samp"), "sample_text"},
    };
    for (const Case& c : cases) {
        const bool valid = c.row >= 0 && c.row < 2 && c.col >= 0 && c.col < 2;
        EXPECT_EQ(source.Cursor_Set(c.row, c.col), valid ? 0 : -1);
        EXPECT_STREQ(source.Cursor_GetString(c.id, "def"), c.text) << c.row << "," << c.col;
    }
    source.AddFile(nullptr);
    source.Cursor_Set(2, 1);
    EXPECT_STREQ(source.Cursor_GetString(z4CC("name"), nullptr), "");
    source.MakeEmpty();
    EXPECT_EQ(source.RowCount(), 0);
    EXPECT_EQ(source.ColCount(), 2);
}

TEST_F(SampleGridTest, PicturesAlternateAndCarryTheMark) {
    Sample source(fixture.purse, messages.ObserverID(), notification);
    ASSERT_NE(source.Picture(0), nullptr);
    ASSERT_NE(source.Picture(1), nullptr);
    EXPECT_EQ(pixel_of(source.Picture(0), 7, 7), kMark);
    EXPECT_EQ(pixel_of(source.Picture(0), 9, 9), kMark);
    EXPECT_EQ(pixel_of(source.Picture(0), 4, 4), kBlue);
    EXPECT_EQ(pixel_of(source.Picture(0), 10, 10), kBlue);
    // A picture smaller than the square is marked only inside itself.
    EXPECT_EQ(pixel_of(source.Picture(1), 6, 6), kMark);
    EXPECT_EQ(pixel_of(source.Picture(1), 4, 4), kGreen);

    for (int i = 0; i < 3; ++i)
        source.AddFile("f");
    for (int row = 0; row < 3; ++row) {
        source.Cursor_Set(row, 0);
        EXPECT_EQ(source.Cursor_GetPictureBegin(z4CC("pict"), nullptr, nullptr), source.Picture(row % 2));
    }
    source.Cursor_Set(5, 0);
    EXPECT_EQ(source.Cursor_GetPictureBegin(z4CC("pict"), nullptr, nullptr), nullptr);
    EXPECT_EQ(source.Cursor_GetPictureBegin(z4CC("samp"), nullptr, nullptr), source.Picture(0));

    // Missing files leave the pictures null.
    gridtest::TempFolder empty;
    gridtest::PurseFixture bare(empty.Path());
    Sample without(bare.purse, messages.ObserverID(), notification);
    EXPECT_EQ(without.Picture(0), nullptr);
    EXPECT_EQ(without.Picture(1), nullptr);
}

TEST_F(SampleGridTest, EverySelectionChangePostsOneNotification) {
    Sample source(fixture.purse, messages.ObserverID(), notification);
    EXPECT_EQ(drain(), 1) << "the constructor clears the selection";
    for (int i = 0; i < 3; ++i)
        source.AddFile("f");
    source.Select_Row(1, true);
    EXPECT_EQ(drain(), 1);
    EXPECT_TRUE(source.Select_IsRow(1));
    source.Select_Row(9, true);
    EXPECT_EQ(drain(), 1) << "also for a row that does not exist";
    source.Select_Row(2, true);
    EXPECT_EQ(source.Select_Count(), 2);
    source.Select_DeselectAll();
    EXPECT_EQ(drain(), 2);
    EXPECT_EQ(source.Select_Count(), 0);
    for (unsigned what : messages.seen)
        EXPECT_EQ(what, z4CC("smpl"));
}

TEST_F(SampleGridTest, AcceptsDragsThatCarryFiles) {
    Sample source(fixture.purse, messages.ObserverID(), notification);
    struct Case {
        bool present;
        unsigned mask;
        bool accept;
    };
    const Case cases[] = {{true, 0x1, true}, {true, 0x3, true}, {true, 0x2, false}, {false, 0, false}};
    for (const Case& c : cases) {
        zRecord drag;
        if (c.present) drag.SetUInt32(orimSampleGridSource::kDragContent, c.mask);
        EXPECT_EQ(source.AcceptDrag(&drag), c.accept) << c.mask;
    }
    EXPECT_FALSE(source.AcceptDrag(nullptr));
}

TEST_F(SampleGridTest, SampleCellPutsThePictureAboveTheText) {
    Sample source(fixture.purse, messages.ObserverID(), notification);
    source.AddFile("clip.mov");
    source.AddFile("take.mov");
    zRecord config;
    config.SetCString("font_id", "gui_default");
    eOrimSampleDrawCell cell(config, fixture.purse);
    eOrimSampleDrawCell::SetBorder(0.04f);
    EXPECT_EQ(eOrimSampleDrawCell::SampleBorder(), 4);

    ASSERT_EQ(source.Cursor_Set(0, 0), 0);
    int w = 0, h = 0, textH = 0;
    cell.CellSize(source, &w, &h);
    eGridDrawCell_Text(config, fixture.purse).CellSize(source, nullptr, &textH);
    EXPECT_EQ(w, textH + 20 + 4);
    EXPECT_EQ(h, textH + 20 + 4);

    gridtest::Canvas canvas(w, h);
    EXPECT_EQ(cell.Draw(canvas.os, source, zRect(0, 0, w - 1, h - 1)), 0);
    EXPECT_EQ(canvas.At(w / 2, 2), kBlue) << "row 0's picture on top";
    EXPECT_GT(canvas.Count(0, 25, w - 1, h - 1, [](unsigned p) { return p != 0xFFFFFFFFu && p != kBlue; }), 0)
        << "the name below it";
    int row = -1, col = -1;
    EXPECT_EQ(source.Cursor_Get(row, col), 0);
    EXPECT_EQ(std::pair(row, col), std::pair(0, 0)) << "cursor put back";
    eOrimSampleDrawCell::SetBorder(0.0f);
}

} // namespace
