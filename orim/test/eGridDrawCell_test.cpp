#include "eGridDrawCell.h"
#include "eGridDrawCellManager.h"
#include "clMacFont.h"
#include "gridtest_support.h"

#include <gtest/gtest.h>

namespace {

using gridtest::Canvas;
using gridtest::PictureSource;

constexpr unsigned kWhite = 0xFFFFFFFFu;
constexpr unsigned kRed = 0xFFFF0000u;
constexpr unsigned kBlue = 0xFF0000FFu;
constexpr unsigned kGreen = 0xFF00FF00u;

unsigned grey_of(unsigned p) {
    return p & 0xFF;
}
// Ink of a colour, antialiased over white: the other channels drop.
bool reddish(unsigned p) {
    return (p >> 16 & 0xFF) > 200 && (p >> 8 & 0xFF) < 150 && (p & 0xFF) < 150;
}
bool bluish(unsigned p) {
    return (p & 0xFF) > 200 && (p >> 16 & 0xFF) < 150 && (p >> 8 & 0xFF) < 150;
}
bool is_grey(unsigned p) {
    return (p >> 16 & 0xFF) == (p >> 8 & 0xFF) && (p >> 8 & 0xFF) == (p & 0xFF);
}

class GridDrawCellTest : public testing::Test {
protected:
    gridtest::TempFolder folder;
    gridtest::PurseFixture fixture{folder.Path()};
    ePurse& purse = fixture.purse;
};

TEST_F(GridDrawCellTest, ManagerMakesByFirstEntryOfTheName) {
    eGridDrawCellManager manager;
    manager.RegisterBuiltIns();
    zRecord config;
    struct Case {
        const char* name;
        bool cell, back;
    };
    const Case cases[] = {
        {"eGridDrawCell_Text", true, false},     {"eGridDrawCell_Pict", true, false},
        {"eGridDrawCell_PictText", true, false}, {"eGridDrawCell_Button", true, false},
        {"eGridDrawBack_Plain", false, true},    {"eGridDrawBack_Alternating", false, true},
        {"eGridDrawCell_text", false, false},    {"nothing", false, false},
    };
    for (const Case& c : cases) {
        std::unique_ptr<eGridDrawCell> cell(manager.NewDrawCell(c.name, config, purse));
        std::unique_ptr<eGridDrawBack> back(manager.NewDrawBack(c.name, config, purse));
        EXPECT_EQ(cell != nullptr, c.cell) << c.name;
        EXPECT_EQ(back != nullptr, c.back) << c.name;
    }
    // A later entry of a name with the other kind does not answer for it.
    manager.Register("eGridDrawBack_Plain", eGridDrawCell_Text::Factory);
    EXPECT_EQ(std::unique_ptr<eGridDrawCell>(manager.NewDrawCell("eGridDrawBack_Plain", config, purse)),
              nullptr);
    EXPECT_EQ(manager.NewDrawCell(nullptr, config, purse), nullptr);
}

TEST_F(GridDrawCellTest, PictCellSizesFromTheSamplePicture) {
    auto sample = gridtest::solid_picture(30, 20, kRed);
    struct Case {
        bool withSample;
        float proportion;
        int border, width, height;
    };
    const Case cases[] = {
        {true, 0.0f, 0, 30, 20},  {true, 0.0f, 2, 34, 24}, {true, 1.5f, 2, 34, 22},
        {false, 0.0f, 1, 18, 18}, {false, 2.0f, 0, 16, 8},
    };
    for (const Case& c : cases) {
        PictureSource source;
        source.AddRows(1);
        if (c.withSample) source.pictures[z4CC("samp")] = sample.get();
        zRecord config;
        config.SetInt32(eGridDrawCell::kBorder, c.border);
        config.SetFloat(z4CC("prp%"), c.proportion);
        eGridDrawCell_Pict cell(config, purse);
        int w = 0, h = 0;
        EXPECT_EQ(cell.CellSize(source, &w, &h), 0);
        EXPECT_EQ(w, c.width) << c.proportion << " " << c.border;
        EXPECT_EQ(h, c.height) << c.proportion << " " << c.border;
        EXPECT_EQ(source.begun, source.ended) << "every picture handed back";
    }
}

TEST_F(GridDrawCellTest, PictCellDrawsIntoTheBorderedOrNaturalRect) {
    auto picture = gridtest::solid_picture(10, 10, kRed);
    PictureSource source;
    source.AddRows(1);
    source.pictures[z4CC("pict")] = picture.get();
    ASSERT_EQ(source.Cursor_Set(0, 0), 0);
    struct Case {
        bool scaled;
        zRect red; // where the picture lands in the 30 x 30 cell
    };
    const Case cases[] = {{true, zRect(3, 3, 26, 26)}, {false, zRect(10, 10, 19, 19)}};
    for (const Case& c : cases) {
        zRecord config;
        config.SetInt32(eGridDrawCell::kBorder, 3);
        eGridDrawCell_Pict cell(config, purse);
        cell.SetShouldBeScaled(c.scaled);
        Canvas canvas(30, 30);
        EXPECT_EQ(cell.Draw(canvas.os, source, zRect(0, 0, 29, 29)), 0);
        const int area = (c.red.right + 1 - c.red.left) * (c.red.bottom + 1 - c.red.top);
        EXPECT_EQ(canvas.CountColor(c.red.left, c.red.top, c.red.right, c.red.bottom, kRed), area)
            << c.scaled;
        EXPECT_EQ(canvas.CountColor(0, 0, 29, 29, kRed), area) << "nothing red outside the media rect";
        zRect media;
        cell.GetMediaRect(zRect(0, 0, 29, 29), media);
        EXPECT_EQ(media, zRect(3, 3, 26, 26));
    }
    EXPECT_EQ(source.begun, source.ended);

    // Without a context nothing is drawn, yet the picture is handed back.
    zRecord config;
    eGridDrawCell_Pict cell(config, purse);
    eOSData none;
    EXPECT_EQ(cell.Draw(none, source, zRect(0, 0, 9, 9)), 0);
    EXPECT_EQ(source.begun, source.ended);
}

TEST_F(GridDrawCellTest, PictCellShadowFollowsTheSourceOptions) {
    auto picture = gridtest::solid_picture(10, 10, kBlue);
    PictureSource source;
    source.AddRows(1);
    source.pictures[z4CC("pict")] = picture.get();
    source.Cursor_Set(0, 0);
    zRecord config;
    config.SetInt32(eGridDrawCell::kBorder, 8);
    eGridDrawCell_Pict cell(config, purse);
    int shaded[2] = {0, 0};
    for (unsigned options : {0u, 1u}) {
        source.SetOptions(options);
        Canvas canvas(30, 30);
        cell.Draw(canvas.os, source, zRect(0, 0, 29, 29));
        // Darkened pixels below the picture come only from the shadow.
        shaded[options] = canvas.Count(8, 22, 21, 26, [](unsigned p) { return p != kWhite; });
    }
    EXPECT_EQ(shaded[0], 0);
    EXPECT_GT(shaded[1], 0);
}

// A text cell's drawing with the default font over a white cell.
class GridTextCellTest : public GridDrawCellTest {
protected:
    zRecord config;
    void SetUp() override {
        config.SetCString("font_id", "gui_default");
        config.SetColor("text_color", zColor(0, 0, 0, 255));
    }
    void draw(const char* text, bool selected, Canvas& canvas, eGridDrawBack* back = nullptr) {
        PictureSource source;
        source.AddRows(2);
        source.Row(1).SetCString(z4CC("text"), text);
        if (selected) source.Select_Row(1, true);
        source.Cursor_Set(1, 0);
        eGridDrawCell_Text cell(config, purse);
        cell.SetBackground(back);
        EXPECT_EQ(cell.Draw(canvas.os, source, zRect(0, 0, canvas.Width() - 1, canvas.Height() - 1)), 0);
    }
};

TEST_F(GridTextCellTest, EmptyTextShowsTheEmptyTextInGrey) {
    config.SetCString("empty_text", "Nothing here");
    struct Case {
        bool selected;
        unsigned darkest;
    };
    for (const Case& c : {Case{false, 155}, Case{true, 200}}) {
        Canvas canvas(160, 24);
        draw("", c.selected, canvas);
        unsigned darkest = 255;
        int inked = 0;
        for (unsigned p : canvas.Pixels()) {
            if (p == kWhite) continue;
            ++inked;
            EXPECT_TRUE(is_grey(p));
            darkest = std::min(darkest, grey_of(p));
        }
        EXPECT_GT(inked, 20) << "the empty text is drawn";
        EXPECT_EQ(darkest, c.darkest) << "selected " << c.selected;
    }
}

TEST_F(GridTextCellTest, TextColourSelectionColourAndLineFeeds) {
    config.SetColor("text_color", zColor(255, 0, 0, 255));
    config.SetColor("selected_text_color", zColor(0, 0, 255, 255));
    Canvas plain(160, 24), selected(160, 24);
    draw("Hello", false, plain);
    draw("Hello", true, selected);
    EXPECT_GT(plain.Count(0, 0, 159, 23, reddish), 0);
    EXPECT_EQ(plain.Count(0, 0, 159, 23, bluish), 0);
    EXPECT_GT(selected.Count(0, 0, 159, 23, bluish), 0);
    EXPECT_EQ(selected.Count(0, 0, 159, 23, reddish), 0);

    Canvas withFeed(160, 24), withSpaces(160, 24);
    draw("ab\ncd", false, withFeed);
    draw("ab  cd", false, withSpaces);
    EXPECT_EQ(withFeed.Pixels(), withSpaces.Pixels());

    // Clipped two pixels in from the left and four from the right.
    Canvas narrow(40, 24);
    draw("WWWWWWWWWWWWWWWW", false, narrow);
    EXPECT_EQ(narrow.Count(0, 0, 1, 23, [](unsigned p) { return p != kWhite; }), 0);
    EXPECT_EQ(narrow.Count(36, 0, 39, 23, [](unsigned p) { return p != kWhite; }), 0);
    EXPECT_GT(narrow.Count(2, 0, 35, 23, [](unsigned p) { return p != kWhite; }), 0);
}

TEST_F(GridTextCellTest, BackgroundIsTheTextColourOrTheGridBackground) {
    zRecord backConfig;
    backConfig.SetColor("background_color", zColor(0, 255, 0, 255));
    eGridDrawBack_Plain back(backConfig, purse);
    {
        Canvas canvas(60, 20);
        draw("", false, canvas, &back);
        EXPECT_EQ(canvas.At(0, 0), kGreen) << "no text background: the grid's";
    }
    config.SetColor("text_background_color", zColor(0, 0, 255, 255));
    {
        Canvas canvas(60, 20);
        draw("", false, canvas, &back);
        EXPECT_EQ(canvas.At(0, 0), kBlue);
        EXPECT_EQ(canvas.At(59, 19), kBlue);
    }
}

TEST_F(GridTextCellTest, SizeComesFromTheFont) {
    PictureSource source;
    source.AddRows(1);
    source.Cursor_Set(0, 0);
    zRecord noFont;
    eGridDrawCell_Text plain(noFont, purse);
    int w = 0, h = 0;
    plain.CellSize(source, &w, &h);
    EXPECT_EQ(w, 24);
    EXPECT_EQ(h, 18);
    eGridDrawCell_Text withFont(config, purse);
    withFont.CellSize(source, &w, &h);
    EXPECT_EQ(h, fixture.fonts.MacFont_ByID("gui_default")->FontPixelHeight());
    EXPECT_GT(h, 0);
    // Without a font nothing is drawn.
    source.Row(0).SetCString(z4CC("text"), "text");
    Canvas canvas(60, 20);
    plain.Draw(canvas.os, source, zRect(0, 0, 59, 19));
    EXPECT_EQ(canvas.CountColor(0, 0, 59, 19, kWhite), 60 * 20);
}

TEST_F(GridDrawCellTest, PlainBackgroundFills) {
    const unsigned listB = 0xFFF0F4FFu;
    struct Case {
        bool hasBackground, hasSelection, selected, focused;
        unsigned fill;
    };
    const Case cases[] = {
        {false, false, false, true, listB},      {true, false, false, true, kGreen},
        {true, true, true, true, kRed},          {true, true, true, false, 0xFFD0D0D0u},
        {false, false, true, true, 0xFFD0D0D0u},
    };
    for (const Case& c : cases) {
        zRecord config;
        if (c.hasBackground) config.SetColor("background_color", zColor(0, 255, 0, 255));
        if (c.hasSelection) config.SetColor("selection_color", zColor(255, 0, 0, 255));
        eGridDrawBack_Plain back(config, purse);
        Canvas canvas(10, 10);
        {
            eGridDrawBack_Auto scope(&back, canvas.os, c.selected, 0, c.focused, nullptr);
            EXPECT_EQ(scope.Draw(zRect(2, 2, 7, 7)), 0);
        }
        EXPECT_EQ(canvas.At(4, 4), c.fill) << c.hasBackground << c.hasSelection << c.selected << c.focused;
        EXPECT_EQ(canvas.At(0, 0), kWhite);
    }
    // Without a background the scope draws nothing and says so.
    Canvas canvas(4, 4);
    eGridDrawBack_Auto none(nullptr, canvas.os, false, 0, true, nullptr);
    EXPECT_EQ(none.Draw(zRect(0, 0, 3, 3)), -1);
}

TEST_F(GridDrawCellTest, PlainBackgroundSelectionPictureOnTallRowsOnly) {
    folder.WritePNG("sel.png", 10, 4, kBlue);
    zRecord config;
    config.SetColor("background_color", zColor(0, 255, 0, 255));
    config.SetColor("selection_color", zColor(255, 0, 0, 255));
    config.SetCString("selection_image", "sel.png");
    eGridDrawBack_Plain back(config, purse);
    struct Case {
        int height;
        unsigned centre;
    };
    // The picture is 10 wide: drawn only on rows taller than 20.
    for (const Case& c : {Case{20, kGreen}, Case{21, kBlue}}) {
        Canvas canvas(30, 30);
        {
            eGridDrawBack_Auto scope(&back, canvas.os, true, 0, true, nullptr);
            scope.Draw(zRect(0, 0, 29, c.height - 1));
        }
        EXPECT_EQ(canvas.At(15, c.height / 2), c.centre) << c.height;
    }
}

TEST_F(GridDrawCellTest, AlternatingBackgroundByRowParity) {
    eGridDrawBack_Alternating back;
    struct Case {
        bool selected, focused;
        int row;
        unsigned fill;
    };
    const Case cases[] = {
        {false, true, 0, 0xFFF0F4FFu},
        {false, true, 1, 0xFF000000u},
        {false, true, -1, 0xFFF0F4FFu},
        {true, false, 1, 0xFFD0D0D0u},
    };
    for (const Case& c : cases) {
        Canvas canvas(4, 4);
        {
            eGridDrawBack_Auto scope(&back, canvas.os, c.selected, c.row, c.focused, nullptr);
            scope.Draw(zRect(0, 0, 3, 3));
        }
        EXPECT_EQ(canvas.At(1, 1), c.fill) << c.row << c.selected;
    }
}

// A picture-and-label cell with an LED, a gear and an audio badge.
class GridPictTextTest : public GridDrawCellTest {
protected:
    std::unique_ptr<clPicture> led = gridtest::solid_picture(8, 6, kGreen);
    std::unique_ptr<clPicture> gear = gridtest::solid_picture(10, 10, kBlue);
    std::unique_ptr<clPicture> audio = gridtest::solid_picture(6, 6, kRed);
    std::unique_ptr<clPicture> media = gridtest::solid_picture(40, 30, 0xFF808080u);
    PictureSource source;
    zRecord config;
    const zRect area{0, 0, 99, 79};

    void SetUp() override {
        source.AddRows(1);
        source.pictures[z4CC("ledp")] = led.get();
        source.pictures[z4CC("gerp")] = gear.get();
        source.pictures[z4CC("audp")] = audio.get();
        source.pictures[z4CC("pict")] = media.get();
        source.pictures[z4CC("samp")] = media.get();
        source.Cursor_Set(0, 0);
        config.Set4CCCC("led_pict_id", z4CC("ledp"));
        config.Set4CCCC("gear_pict_id", z4CC("gerp"));
        config.Set4CCCC("audio_pict_id", z4CC("audp"));
        config.SetInt32(eGridDrawCell::kBorder, 4);
    }
    void set(const char* id, int on) {
        source.Row(0).SetInt32(z4CC(*reinterpret_cast<const char(*)[5]>(id)), on);
    }
};

TEST_F(GridPictTextTest, LedStartsTheLabelAndIsClickableWithSlack) {
    eGridDrawCell_PictText cell(config, purse);
    set("ledp", 1);
    eGridDrawCell_PictText::Rects r;
    cell.GetRects(source, area, r);
    // The composite keeps its own border.
    EXPECT_EQ(r.label.bottom, 75);
    EXPECT_EQ(r.led.left, r.label.left + 2);
    EXPECT_EQ(r.led.right + 1 - r.led.left, 8);
    EXPECT_EQ(r.led.bottom + 1 - r.led.top, 6);
    EXPECT_EQ(r.text.left, r.led.left + 8);

    struct Case {
        int dx, dy;
        bool hit;
    };
    const Case cases[] = {{-3, 0, true}, {-4, 0, false}, {0, -3, true}, {8 + 2, 0, true}, {8 + 3, 0, false}};
    for (const Case& c : cases) {
        zString command;
        const zPoint p(r.led.left + c.dx, r.led.top + c.dy);
        EXPECT_EQ(cell.GetClickCommandForPointInRect(source, area, p, command), c.hit) << c.dx << "," << c.dy;
        if (c.hit) {
            EXPECT_STREQ(command.Str(), "cmd_bin_led_clicked");
        }
    }
    set("ledp", 0);
    zString command;
    EXPECT_FALSE(
        cell.GetClickCommandForPointInRect(source, area, zPoint(r.led.left - 1, r.led.top), command));
    cell.GetRects(source, area, r);
    EXPECT_LT(r.led.right, r.led.left) << "an LED that is off is empty";
}

TEST_F(GridPictTextTest, GearMenuAudioBesideItAndTheDragRegion) {
    eGridDrawCell_PictText cell(config, purse);
    set("gerp", 1);
    set("audp", 1);
    eGridDrawCell_PictText::Rects r;
    cell.GetRects(source, area, r);
    EXPECT_EQ(r.gear.right, 99 - 4 - 2 - 2) << "2 in from the text strip's right edge";
    EXPECT_EQ(r.audio.right, r.gear.left - 2);
    EXPECT_EQ(r.text.right, r.audio.left - 1);

    int menu = 0;
    EXPECT_TRUE(
        cell.GetContextMenuIDForPointInRect(source, area, zPoint(r.gear.right + 3, r.gear.top), menu));
    EXPECT_EQ(menu, int(z4CC("gear")));
    zString command;
    EXPECT_TRUE(cell.GetClickCommandForPointInRect(source, area, zPoint(r.audio.left, r.audio.top), command));
    EXPECT_STREQ(command.Str(), "cmd_bin_audio_clicked");

    // In the label left of the gear zone: the drag region, with its overlay.
    const zPoint inLabel(r.label.left + 5, r.label.top + 2);
    EXPECT_TRUE(cell.GetClickDragRegionForPointInRect(source, area, inLabel));
    EXPECT_TRUE(cell.HasOverlay());
    EXPECT_FALSE(
        cell.GetClickDragRegionForPointInRect(source, area, zPoint(r.gear.left - 1, r.label.top + 2)));
    EXPECT_FALSE(cell.HasOverlay());
    EXPECT_FALSE(cell.InDragRegion());

    // The overlay darkens the label while the pointer is in it.
    EXPECT_TRUE(cell.GetClickDragRegionForPointInRect(source, area, inLabel));
    Canvas with(100, 80);
    cell.Draw(with.os, source, area);
    cell.ResetDragRegionState();
    Canvas without(100, 80);
    cell.Draw(without.os, source, area);
    EXPECT_LT(with.At(r.label.left + 1, r.label.bottom - 1) & 0xFF,
              without.At(r.label.left + 1, r.label.bottom - 1) & 0xFF);

    // Without a gear there is no drag region at all.
    set("gerp", 0);
    EXPECT_FALSE(cell.GetClickDragRegionForPointInRect(source, area, inLabel));
    // The audio badge then stays inside the label.
    cell.GetRects(source, area, r);
    EXPECT_GE(r.audio.left, r.label.left);
    EXPECT_LE(r.audio.right, r.label.right);
}

TEST_F(GridPictTextTest, DrawsPictureAndBadgesWhereTheLayoutSays) {
    eGridDrawCell_PictText cell(config, purse);
    set("ledp", 1);
    set("gerp", 1);
    eGridDrawCell_PictText::Rects r;
    cell.GetRects(source, area, r);
    Canvas canvas(100, 80);
    EXPECT_EQ(cell.Draw(canvas.os, source, area), 0);
    EXPECT_EQ(canvas.At((r.led.left + r.led.right) / 2, (r.led.top + r.led.bottom) / 2), kGreen);
    EXPECT_EQ(canvas.At((r.gear.left + r.gear.right) / 2, (r.gear.top + r.gear.bottom) / 2), kBlue);
    EXPECT_EQ(canvas.At(50, 10), 0xFF808080u) << "the picture fills its area";
    EXPECT_EQ(canvas.CountColor(0, 0, 99, 79, kRed), 0) << "the audio badge is off";
    EXPECT_EQ(source.begun, source.ended);

    int w = 0, h = 0;
    cell.CellSize(source, &w, &h);
    EXPECT_EQ(w, 40);
    int textH = 0;
    eGridDrawCell_Text(config, purse).CellSize(source, nullptr, &textH);
    EXPECT_EQ(h, 30 + textH + 2);
}

TEST_F(GridDrawCellTest, ButtonCellDrawsTheNamedPictureCentred) {
    folder.WritePNG("knob.png", 6, 4, kRed);
    PictureSource source;
    source.AddRows(2);
    source.Row(0).SetCString(z4CC("valu"), "knob.png");
    zRecord backConfig;
    backConfig.SetColor("background_color", zColor(0, 255, 0, 255));
    eGridDrawBack_Plain back(backConfig, purse);
    zRecord config;
    eGridDrawCell_Button cell(config, purse);
    cell.SetBackground(&back);
    Canvas canvas(20, 20);
    source.Cursor_Set(0, 0);
    cell.Draw(canvas.os, source, zRect(0, 0, 19, 19));
    EXPECT_EQ(canvas.CountColor(0, 0, 19, 19, kRed), 24);
    EXPECT_EQ(canvas.CountColor(7, 8, 12, 11, kRed), 24);
    EXPECT_EQ(canvas.At(0, 0), kGreen);
    // A row without a name gets only the background.
    canvas.Clear();
    source.Cursor_Set(1, 0);
    cell.Draw(canvas.os, source, zRect(0, 0, 19, 19));
    EXPECT_EQ(canvas.CountColor(0, 0, 19, 19, kGreen), 400);
    int w = 0, h = 0;
    cell.CellSize(source, &w, &h);
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 16);
}

} // namespace
