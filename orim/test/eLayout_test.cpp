// The layout containers: flows, tables, splitters, scroll views and tab views
// place their children by the frames asserted here.
#include "orimviews_test_support.h"

#include "clFontManager.h"
#include "clMacFont.h"
#include "eCommon_cocoa_view.h"
#include "ePurse.h"
#include "graphics/grFontPrivate.h"

#include <gtest/gtest.h>

#include <QFontMetrics>

#include <string>
#include <vector>

using namespace orimviews_test;

namespace {

testing::Environment* const kBoot = testing::AddGlobalTestEnvironment(new BootEnvironment);

// The frames of the named views, in order.
std::vector<std::string> Frames(eView& top, std::initializer_list<const char*> names) {
    std::vector<std::string> frames;
    for (const char* name : names)
        frames.push_back(Str(Named(top, name)->Frame()));
    return frames;
}

typedef std::vector<std::string> Expected;

struct LayoutCase {
    const char* xml;
    zRect frame;
    std::initializer_list<const char*> names;
    Expected frames;
};

void CheckLayouts(const std::vector<LayoutCase>& cases) {
    for (const auto& c : cases) {
        auto top = Build(c.xml);
        ASSERT_NE(nullptr, top) << c.xml;
        LayOut(*top, c.frame);
        EXPECT_EQ(c.frames, Frames(*top, c.names)) << c.xml;
    }
}

// ---- flows

TEST(eFlowTest, SharesTheFreeLengthByWeight) {
    const char* three = "<eFlow><eView name='a'/><eView name='b'/><eView name='c'/></eFlow>";
    CheckLayouts({
        {three, {0, 0, 299, 49}, {"a", "b", "c"}, {"0,0,99,49", "100,0,199,49", "200,0,299,49"}},
        // The carried remainder spreads the odd pixels.
        {three, {0, 0, 300, 49}, {"a", "b", "c"}, {"0,0,99,49", "100,0,200,49", "201,0,300,49"}},
        {three, {0, 0, 301, 49}, {"a", "b", "c"}, {"0,0,100,49", "101,0,200,49", "201,0,301,49"}},
        // Weight 0 keeps the minimum.
        {"<eFlow><eView name='a' weight='0' min_width='50'/><eView name='b'/><eView name='c'/></eFlow>",
         {0, 0, 299, 49},
         {"a", "b", "c"},
         {"0,0,49,49", "50,0,174,49", "175,0,299,49"}},
        // A share above the maximum is fixed there; the others share the rest.
        {"<eFlow><eView name='a' max_width='60'/><eView name='b'/><eView name='c'/></eFlow>",
         {0, 0, 299, 49},
         {"a", "b", "c"},
         {"0,0,59,49", "60,0,179,49", "180,0,299,49"}},
        // A share below the minimum is fixed at the minimum.
        {"<eFlow><eView name='a' min_width='200'/><eView name='b'/><eView name='c'/></eFlow>",
         {0, 0, 299, 49},
         {"a", "b", "c"},
         {"0,0,199,49", "200,0,249,49", "250,0,299,49"}},
        // A view held at its maximum leaves its room to one with a large
        // minimum before that one is held at its minimum, whatever the order.
        {"<eFlow><eView name='a' min_width='400'/><eView name='b' max_width='20'/></eFlow>",
         {0, 0, 599, 49},
         {"a", "b"},
         {"0,0,579,49", "580,0,599,49"}},
        {"<eFlow direction='v'><eView name='body' min_height='416'/><eView name='bar' min_height='24' "
         "max_height='24'/><eView name='foot' weight='0' min_height='96'/></eFlow>",
         {0, 0, 99, 799},
         {"body", "bar", "foot"},
         {"0,0,99,679", "0,680,99,703", "0,704,99,799"}},
        {"<eFlow><eView name='a' weight='3'/><eView name='b'/></eFlow>",
         {0, 0, 399, 49},
         {"a", "b"},
         {"0,0,299,49", "300,0,399,49"}},
        // Gaps and the border come off first.
        {"<eFlow gap='10' border='5'><eView name='a'/><eView name='b'/><eView name='c'/></eFlow>",
         {0, 0, 329, 59},
         {"a", "b", "c"},
         {"5,5,104,54", "115,5,214,54", "225,5,324,54"}},
        // A hidden child takes no room and is not placed.
        {"<eFlow><eView name='a'/><eView name='b' visible='false' frame='1,2,3,4'/><eView name='c'/></eFlow>",
         {0, 0, 299, 49},
         {"a", "b", "c"},
         {"0,0,149,49", "1,2,3,4", "150,0,299,49"}},
        // Vertical flows share the height.
        {"<eFlow direction='Vertical' gap='2'><eView name='a'/><eView name='b' weight='0' "
         "min_height='20'/></eFlow>",
         {0, 0, 99, 99},
         {"a", "b"},
         {"0,0,99,77", "0,80,99,99"}},
    });
}

TEST(eFlowTest, CentresAlignsAndKeepsProportions) {
    CheckLayouts({
        // A run of 100 in a content from 0 to 299 moves down by 99.
        {"<eFlow direction='v' center='true'><eView name='a' weight='0' min_height='40'/>"
         "<eView name='b' weight='0' min_height='60'/></eFlow>",
         {0, 0, 99, 299},
         {"a", "b"},
         {"0,99,99,138", "0,139,99,198"}},
        // Each child after the first copies the previous one's cross-axis extent.
        {"<eFlow align='true'><eView name='a' pin='lt' frame='0,0,0,19'/>"
         "<eView name='b' pin='lt' frame='0,0,0,49'/></eFlow>",
         {0, 0, 199, 99},
         {"a", "b"},
         {"0,0,99,19", "100,0,199,19"}},
        {"<eFlow><eView name='a' pin='lt' frame='0,0,0,19'/><eView name='b' pin='lt' "
         "frame='0,0,0,49'/></eFlow>",
         {0, 0, 199, 99},
         {"a", "b"},
         {"0,0,99,19", "100,0,199,49"}},
        // Width / height 2 in a vertical flow: the width bounds the height...
        {"<eFlow direction='v'><eView name='pic' proportional='2.0'/><eView name='rest' weight='0'/></eFlow>",
         {0, 0, 199, 299},
         {"pic"},
         {"0,0,199,99"}},
        // ... and a shorter share narrows the child, centred.
        {"<eFlow direction='v'><eView name='pic' proportional='2.0'/></eFlow>",
         {0, 0, 199, 59},
         {"pic"},
         {"40,0,159,59"}},
        // Across a horizontal flow the height bounds the width.
        {"<eFlow><eView name='pic' proportional='2.0'/></eFlow>", {0, 0, 299, 99}, {"pic"}, {"0,0,199,99"}},
    });
}

TEST(eFlowTest, MinimumIsTheStackedSum) {
    auto flow =
        Build("<eFlow gap='4' border='2'><eView min_width='10' min_height='8'/><eView min_width='20'/>"
              "<eView min_width='500' visible='false'/></eFlow>");
    flow->AttachToWindow();
    EXPECT_EQ(Str(zRect(38, 12, eView::kUnlimited, eView::kUnlimited)), Str(flow->MinMax()));
    auto vertical = Build("<eFlow direction='v'><eView min_height='10'/><eView min_height='20'/></eFlow>");
    vertical->AttachToWindow();
    EXPECT_EQ(30, vertical->MinMax().top);
}

TEST(eFlowTest, ManyChildrenLeaveTheInlineScratchSpace) {
    std::string xml = "<eFlow>";
    for (int i = 0; i < 100; ++i)
        xml += "<eView name='v" + std::to_string(i) + "'/>";
    xml += "</eFlow>";
    auto flow = Build(xml.c_str());
    LayOut(*flow, zRect(0, 0, 999, 9));
    EXPECT_EQ(Str(zRect(0, 0, 9, 9)), Str(Named(*flow, "v0")->Frame()));
    EXPECT_EQ(Str(zRect(990, 0, 999, 9)), Str(Named(*flow, "v99")->Frame()));
}

// ---- tables

const char* kTwoRows =
    "<eTable %s>"
    "<eRow %s><eView name='a' min_height='20' %s/><eView name='b' %s/><eView name='c' %s/></eRow>"
    "<eRow %s><eView name='d' min_height='30'/><eView name='e' %s/><eView name='f'/></eRow>"
    "</eTable>";

// The two-row table with attributes put in: table, row 1, a, b, c, row 2, e.
std::string TwoRows(const char* table, const char* row1, const char* a, const char* b, const char* c,
                    const char* row2, const char* e) {
    char buffer[1024];
    std::snprintf(buffer, sizeof(buffer), kTwoRows, table, row1, a, b, c, row2, e);
    return buffer;
}

TEST(eTableTest, RowsKeepTheirMinimumUnlessWeightedAndColumnsShareTheWidth) {
    const std::string plain = TwoRows("", "", "", "", "", "", "");
    const std::string weighted = TwoRows("", "weight='1'", "", "", "", "", "");
    const std::string gaps = TwoRows("row_gap='5' col_gap='10'", "", "", "", "", "", "");
    const std::string oneGap = TwoRows("gap='7'", "", "", "", "", "", "");
    const std::string wideColumn = TwoRows("", "", "", "", "", "", "weight='2'");
    const std::string hiddenRow = TwoRows("", "hidden='true'", "frame='1,1,1,1'", "", "", "", "");
    CheckLayouts({
        {plain.c_str(),
         {0, 0, 299, 199},
         {"a", "b", "c", "d", "e", "f"},
         {"0,0,99,19", "100,0,199,19", "200,0,299,19", "0,20,99,49", "100,20,199,49", "200,20,299,49"}},
        // A weighted row takes the free height.
        {weighted.c_str(), {0, 0, 299, 199}, {"a", "d"}, {"0,0,99,169", "0,170,99,199"}},
        {gaps.c_str(),
         {0, 0, 319, 199},
         {"a", "b", "c", "d"},
         {"0,0,99,19", "110,0,209,19", "220,0,319,19", "0,25,99,54"}},
        // "gap" stands for both when they are missing.
        {oneGap.c_str(), {0, 0, 313, 199}, {"b", "d"}, {"107,0,206,19", "0,27,99,56"}},
        // The last cell that sets a column's weight decides it.
        {wideColumn.c_str(), {0, 0, 299, 199}, {"a", "b", "c"}, {"0,0,74,19", "75,0,224,19", "225,0,299,19"}},
        // A hidden row takes no height and its cells are not placed.
        {hiddenRow.c_str(), {0, 0, 299, 199}, {"a", "d"}, {"1,1,1,1", "0,0,99,29"}},
    });
}

TEST(eTableTest, EvenDistributionGivesTheLastColumnItsMinimum) {
    const std::string even = TwoRows("even_distribution='true'", "", "", "", "min_width='30'", "", "");
    // A column whose maximum excludes the even width makes every column proportional.
    const std::string uneven =
        TwoRows("even_distribution='true'", "", "max_width='50'", "", "min_width='30'", "", "");
    CheckLayouts({
        {even.c_str(), {0, 0, 299, 99}, {"a", "b", "c"}, {"0,0,99,19", "100,0,199,19", "200,0,229,19"}},
        {uneven.c_str(), {0, 0, 299, 99}, {"a", "b", "c"}, {"0,0,49,19", "50,0,159,19", "160,0,299,19"}},
    });
}

TEST(eTableTest, MinimumIsTheSumOfRowsAndColumns) {
    const std::string table =
        TwoRows("row_gap='5' col_gap='10'", "", "min_width='10'", "min_width='20'", "min_width='30'", "", "");
    auto top = Build(table.c_str());
    top->AttachToWindow();
    EXPECT_EQ(80, top->MinMax().left);
    EXPECT_EQ(55, top->MinMax().top);
}

TEST(eTableTest, RaggedTablesDoNotBreak) {
    // A first row without cells gives no columns: nothing is placed.
    auto empty = Build("<eTable><eRow/><eRow><eView name='x' frame='1,2,3,4'/></eRow></eTable>");
    LayOut(*empty, zRect(0, 0, 99, 99));
    EXPECT_EQ(Str(zRect(1, 2, 3, 4)), Str(Named(*empty, "x")->Frame()));
    EXPECT_EQ(0, empty->MinMax().left);

    // Cells beyond the first row's columns are left alone.
    auto ragged = Build("<eTable><eRow><eView name='a' min_height='10'/></eRow>"
                        "<eRow><eView name='b' min_height='10'/><eView name='extra' frame='5,5,6,6'/></eRow>"
                        "</eTable>");
    LayOut(*ragged, zRect(0, 0, 99, 99));
    EXPECT_EQ((Expected{"0,0,99,9", "0,10,99,19", "5,5,6,6"}), Frames(*ragged, {"a", "b", "extra"}));

    auto none = Build("<eTable/>");
    LayOut(*none, zRect(0, 0, 99, 99));
    EXPECT_EQ(0, none->ChildCount());
}

TEST(eTableTest, NegativeAndHugeWeightsAreBounded) {
    // Weights below 0 read 0 and huge ones 65535; the gaps are taken as written.
    const std::string table = TwoRows("gap='-10'", "weight='-5'", "", "weight='2147483647'", "",
                                      "weight='2147483647'", "weight='-1'");
    CheckLayouts({
        {table.c_str(),
         {0, 0, 299, 199},
         {"a", "b", "c", "d", "e", "f"},
         {"0,0,159,19", "150,0,149,19", "140,0,299,19", "0,10,159,199", "150,10,149,199", "140,10,299,199"}},
    });
}

TEST(eFlowTest, HostileSettingsDoNotBreakTheLayout) {
    auto top =
        Build("<eFlow gap='-10' border='-50' frame='nonsense'>"
              "<eView name='a' weight='-3' proportional='nan'/>"
              "<eView name='b' weight='700000' proportional='1e300' proportional_add_height='2147483647'/>"
              "<eView name='c' min_width='-100' max_width='-200'/></eFlow>");
    LayOut(*top, zRect(0, 0, 299, 99));
    // A negative weight reads 0: "a" keeps its minimum of 0.
    EXPECT_EQ(0, Named(*top, "a")->Width());
    // A negative minimum never lowers the computed one; the maximum is taken.
    EXPECT_EQ(0, Named(*top, "c")->MinMax().left);
    EXPECT_EQ(-200, Named(*top, "c")->MinMax().right);
    EXPECT_EQ(0, Named(*top, "c")->Width());
}

// ---- a text that wraps

// A title fitted in a narrow column is as tall as its lines in the view's font
// (measured here as a text widget lays plain text out), and the window lays
// out again: the view below follows the text's new bottom.
TEST(eCommonCocoaViewTest, AFittedTitleTakesTheHeightOfItsLinesAndTheViewsBelowMove) {
    clFontManager fonts;
    ePurse purse;
    purse.fontManager = &fonts;
    ePhoenix store;
    RegisterStandardViews(store);
    eView* built = nullptr;
    ASSERT_EQ(0, store.NewGUIFromXML(&purse,
                                     "<eFlow direction='v' gap='6'><eView name='above' height='20'/>"
                                     "<eView name='text' height='18'/><eView name='below' height='24'/>"
                                     "<eView name='rest'/></eFlow>",
                                     &built));
    std::unique_ptr<eView> top(built);
    LayOut(*top, zRect(0, 0, 131, 399));
    eView* text = Named(*top, "text");
    eView* below = Named(*top, "below");
    clMacFont* font = nullptr;
    ASSERT_EQ(0, eCommon_cocoa_view::GetControlFontStyleRec(text, font));
    const QFontMetrics metrics(font->Font()->font);
    const struct {
        const char* title;
        bool wraps;
    } cases[] = {{"A click on a shot puts it in the preview", true},
                 {"Live", false},
                 {"", false},
                 {"A click on a shot takes it live", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        text->SetCString(z4CC("titl"), c.title);
        ASSERT_EQ(0, eCommon_cocoa_view::FitHeightToTitle(text));
        const QRect lines = metrics.boundingRect(
            QRect(0, 0, text->Width(), 10000), Qt::AlignLeft | Qt::TextWordWrap, QString::fromUtf8(c.title));
        EXPECT_EQ(132, text->Width());
        if (!*c.title) {
            EXPECT_EQ(0, text->Height());
        } else {
            EXPECT_EQ(c.wraps, lines.height() > metrics.height()) << "the case is not what it says";
            EXPECT_GE(text->Height(), lines.height());
            EXPECT_LT(text->Height(), lines.height() + metrics.height()) << "no empty line below the text";
        }
        EXPECT_EQ(26, text->Frame().top) << "the text stays where it was";
        EXPECT_EQ(text->Frame().bottom + 7, below->Frame().top);
        EXPECT_EQ(24, below->Height());
    }
}

// Without a font nothing can be measured: the view keeps its height.
TEST(eCommonCocoaViewTest, WithoutAFontAFittedTitleKeepsItsHeight) {
    auto top = Build("<eFlow direction='v'><eView name='text' height='18'/><eView name='below'/></eFlow>");
    LayOut(*top, zRect(0, 0, 131, 199));
    eView* text = Named(*top, "text");
    text->SetCString(z4CC("titl"), "A click on a shot puts it in the preview");
    EXPECT_EQ(-1, eCommon_cocoa_view::FitHeightToTitle(text));
    EXPECT_EQ(-1, eCommon_cocoa_view::FitHeightToTitle(nullptr));
    EXPECT_EQ(18, text->Height());
    EXPECT_EQ(18, Named(*top, "below")->Frame().top);
}

// ---- splitters

std::string Splitter(const char* splitter, const char* bar, const char* pane1 = "min_width='100'") {
    return std::string("<eSplitter ") + splitter + "><eView name='p1' " + pane1 +
           "/><eView name='bar' min_width='4' " + bar + "/><eView name='p2' min_width='100'/></eSplitter>";
}

TEST(eSplitterTest, BarsPlaceThePanes) {
    const struct {
        std::string xml;
        Expected frames; // p1, bar, p2
        bool p1Visible;
    } cases[] = {
        {Splitter("", "value='0.25'"), {"0,0,249,99", "250,0,253,99", "254,0,999,99"}, true},
        {Splitter("", "value='300' absolute='left'"), {"0,0,299,99", "300,0,303,99", "304,0,999,99"}, true},
        {Splitter("", "value='300' absolute='r'"), {"0,0,699,99", "700,0,703,99", "704,0,999,99"}, true},
        // Below the pane's minimum: held there, or collapsed when the pane may close.
        {Splitter("", "value='0.05'"), {"0,0,99,99", "100,0,103,99", "104,0,999,99"}, true},
        // (A collapsed pane is hidden; its frame still keeps its minimum.)
        {Splitter("", "value='0.05' can_close='true'"), {"0,0,99,99", "0,0,3,99", "4,0,999,99"}, false},
        // Past the room the other pane needs.
        {Splitter("", "value='0.99'"), {"0,0,895,99", "896,0,899,99", "900,0,999,99"}, true},
        // A toggle bar opens the pane to its open size or closes it.
        {Splitter("", "toggle='true' open_size='200' absolute='l' value='150'"),
         {"0,0,199,99", "200,0,203,99", "204,0,999,99"},
         true},
        {Splitter("", "toggle='true' open_size='200' absolute='l' value='90'"),
         {"0,0,99,99", "0,0,3,99", "4,0,999,99"},
         false},
        // An invisible bar takes no room; the gap follows the bar.
        {Splitter("gap='6'", "value='0.5' visible='false'"), {"0,0,499,99", "0,0,0,0", "506,0,999,99"}, true},
        {"<eSplitter direction='v' border='10'><eView name='p1' min_height='10'/>"
         "<eView name='bar' min_height='4' value='0.5'/><eView name='p2' min_height='10'/></eSplitter>",
         {"10,10,989,49", "10,50,989,53", "10,54,989,89"},
         true},
    };
    for (const auto& c : cases) {
        auto top = Build(c.xml.c_str());
        LayOut(*top, zRect(0, 0, 999, 99));
        EXPECT_EQ(c.frames, Frames(*top, {"p1", "bar", "p2"})) << c.xml;
        EXPECT_EQ(c.p1Visible, Named(*top, "p1")->IsVisible(false)) << c.xml;
    }
}

TEST(eSplitterTest, ACollapsedPaneShowsAgainWhenItsBarMoves) {
    auto top = Build(Splitter("", "value='0.05' can_close='true'").c_str());
    LayOut(*top, zRect(0, 0, 999, 99));
    eView* p1 = Named(*top, "p1");
    EXPECT_FALSE(p1->IsVisible(false));
    Named(*top, "bar")->SetFloat(eSplitter::kValue, 0.5f);
    top->SetFrame(top->Frame());
    EXPECT_TRUE(p1->IsVisible(false));
    EXPECT_EQ(Str(zRect(0, 0, 499, 99)), Str(p1->Frame()));
}

TEST(eSplitterTest, BarsWriteTheirPositionBack) {
    // Held at the pane's minimum of 250 in 1000: stored as the fraction 0.25.
    auto fraction =
        Build(Splitter("splitter_sets_bar_value='true'", "value='0.1'", "min_width='250'").c_str());
    LayOut(*fraction, zRect(0, 0, 999, 99));
    EXPECT_FLOAT_EQ(0.25f, Named(*fraction, "bar")->AsFloat(eSplitter::kValue, 0));

    // An absolute bar keeps its own unit, so the next layout puts it back in place.
    auto absolute = Build(
        Splitter("splitter_sets_bar_value='true'", "value='200' absolute='r'", "min_width='250'").c_str());
    LayOut(*absolute, zRect(0, 0, 999, 99));
    eView* bar = Named(*absolute, "bar");
    EXPECT_FLOAT_EQ(200.0f, bar->AsFloat(eSplitter::kValue, 0));
    absolute->SetFrame(absolute->Frame());
    EXPECT_EQ(Str(zRect(800, 0, 803, 99)), Str(bar->Frame()));

    auto untouched = Build(Splitter("", "value='0.1'", "min_width='250'").c_str());
    LayOut(*untouched, zRect(0, 0, 999, 99));
    EXPECT_FLOAT_EQ(0.1f, Named(*untouched, "bar")->AsFloat(eSplitter::kValue, 0));
}

TEST(eSplitterTest, LaterBarsLeaveTheLastPaneItsMinimum) {
    auto top =
        Build("<eSplitter><eView name='p1' min_width='100'/><eView name='bar1' min_width='4' value='0.3'/>"
              "<eView name='p2' min_width='100'/><eView name='bar2' min_width='4' value='0.95'/>"
              "<eView name='p3' min_width='100'/></eSplitter>");
    LayOut(*top, zRect(0, 0, 999, 99));
    EXPECT_EQ((Expected{"0,0,299,99", "300,0,303,99", "304,0,895,99", "896,0,899,99", "900,0,999,99"}),
              Frames(*top, {"p1", "bar1", "p2", "bar2", "p3"}));

    auto single = Build("<eSplitter border='1'><eView name='only'/></eSplitter>");
    LayOut(*single, zRect(0, 0, 99, 49));
    EXPECT_EQ(Str(zRect(1, 1, 98, 48)), Str(Named(*single, "only")->Frame()));
}

// ---- scroll views

TEST(eScrollViewTest, TheChildNeverLeavesAGapInTheVisibleArea) {
    auto top =
        Build("<testScroll scroll='v'><eView name='content' pin='lt' frame='0,0,99,599'/></testScroll>");
    auto* scroll = static_cast<TestScrollView*>(top.get());
    eView* content = Named(*top, "content");
    LayOut(*top, zRect(0, 0, 199, 299));
    EXPECT_EQ(Str(zRect(0, 0, 99, 599)), Str(content->Frame()));

    scroll->ScrollTo(0, -100);
    EXPECT_EQ(Str(zRect(0, -100, 99, 499)), Str(content->Frame()));
    EXPECT_EQ(-100, scroll->ScrollY());
    // Too far: the child's bottom meets the visible bottom.
    scroll->ScrollTo(0, -1000);
    top->SetFrame(top->Frame());
    EXPECT_EQ(-300, scroll->ScrollY());
    EXPECT_EQ(Str(zRect(0, -300, 99, 299)), Str(content->Frame()));
    // Above the top: back to 0.
    scroll->ScrollTo(0, 40);
    top->SetFrame(top->Frame());
    EXPECT_EQ(0, scroll->ScrollY());
    EXPECT_EQ(Str(zRect(0, 0, 99, 599)), Str(content->Frame()));
    EXPECT_EQ((std::vector<std::pair<int, int>>{{0, -100}, {0, -900}, {0, 340}}), scroll->containerMoves);

    // A child shorter than the visible area stays at the top.
    auto shortChild =
        Build("<testScroll scroll='vh'><eView name='content' pin='lt' frame='0,0,99,99'/></testScroll>");
    auto* shortScroll = static_cast<TestScrollView*>(shortChild.get());
    LayOut(*shortChild, zRect(0, 0, 199, 299));
    shortScroll->ScrollTo(-30, -50);
    shortChild->SetFrame(shortChild->Frame());
    EXPECT_EQ(0, shortScroll->ScrollX());
    EXPECT_EQ(0, shortScroll->ScrollY());
    EXPECT_EQ(Str(zRect(0, 0, 99, 99)), Str(Named(*shortChild, "content")->Frame()));
}

TEST(eScrollViewTest, ExpandsTheChildAndImposesNoSize) {
    auto top = Build("<testScroll scroll='v' expand_child='h' border='2'>"
                     "<eView name='content' pin='lt' min_width='500' frame='0,0,9,599'/></testScroll>");
    auto* scroll = static_cast<TestScrollView*>(top.get());
    EXPECT_TRUE(scroll->HasVScroll());
    EXPECT_FALSE(scroll->HasHScroll());
    LayOut(*top, zRect(0, 0, 199, 299));
    EXPECT_EQ(Str(zRect(4, 4, eView::kUnlimited, eView::kUnlimited)), Str(top->MinMax()));
    // As wide as the visible area, but the child's own minimum still holds.
    EXPECT_EQ(Str(zRect(2, 2, 501, 601)), Str(Named(*top, "content")->Frame()));

    auto narrow =
        Build("<testScroll scroll='v' expand_child='h'><eView name='content' pin='lt' frame='0,0,9,599'/>"
              "</testScroll>");
    LayOut(*narrow, zRect(0, 0, 199, 299));
    EXPECT_EQ(Str(zRect(0, 0, 184, 599)), Str(Named(*narrow, "content")->Frame()));

    auto empty = Build("<testScroll/>");
    LayOut(*empty, zRect(0, 0, 99, 99));
    static_cast<TestScrollView*>(empty.get())->ScrollBy(0, 0);
}

// ---- tab views

const char* kTabs = "<testTab border='1'>"
                    "<eView name='t0' min_width='100' min_height='50'/>"
                    "<eView name='t1' min_width='80' min_height='70'/>"
                    "<eView name='t2'/></testTab>";

TEST(eTabViewTest, ShowsOneChildAtATime) {
    auto top = Build(kTabs);
    auto* tabs = static_cast<TestTabView*>(top.get());
    eView* t[3] = {Named(*top, "t0"), Named(*top, "t1"), Named(*top, "t2")};
    tabs->SetVisibility(false);
    tabs->SetVisibility(true);
    EXPECT_TRUE(t[0]->IsVisible(false));
    EXPECT_FALSE(t[1]->IsVisible(false));
    EXPECT_FALSE(t[2]->IsVisible(false));

    // Clamped to the children; the previous index comes back.
    EXPECT_EQ(0, tabs->SetCurrentTab(7));
    EXPECT_EQ(2, tabs->CurrentTab());
    EXPECT_FALSE(t[0]->IsVisible(false));
    EXPECT_TRUE(t[2]->IsVisible(false));
    EXPECT_EQ(2, tabs->SetCurrentTab(-4));
    EXPECT_EQ(0, tabs->CurrentTab());
    EXPECT_TRUE(t[0]->IsVisible(false));
    EXPECT_FALSE(t[2]->IsVisible(false));
}

TEST(eTabViewTest, HidingTheCurrentTabMovesToTheFirstOfferedOne) {
    auto top = Build(kTabs);
    auto* tabs = static_cast<TestTabView*>(top.get());
    tabs->SetUserCanSeeTab(0, false);
    EXPECT_EQ(1, tabs->tabChanges);
    EXPECT_FALSE(tabs->UserCanSeeTab(0));
    EXPECT_FALSE(tabs->UserCanSeeTab(3));
    tabs->SetCurrentTab(2);
    tabs->SetUserCanSeeTab(2, false);
    EXPECT_EQ(1, tabs->CurrentTab());
    EXPECT_EQ(0, tabs->get_current_os_idx());

    tabs->SetUserCanSeeTab(2, true);
    tabs->set_current_tab_by_os_idx(1);
    EXPECT_EQ(2, tabs->CurrentTab());
    EXPECT_EQ(1, tabs->get_current_os_idx());
    tabs->set_current_tab_by_os_idx(5);
    EXPECT_EQ(2, tabs->CurrentTab());
    tabs->SetInt32(eTabView_pi::kCurrentTab, 9);
    EXPECT_EQ(-1, tabs->get_current_os_idx());
    EXPECT_EQ(3, tabs->tabChanges);
}

TEST(eTabViewTest, ChildrenLiveInsideTheTabControl) {
    auto top = Build(kTabs);
    LayOut(*top, zRect(0, 0, 299, 199));
    // The largest child minimum plus the control's own insets (4 wide, 26 high).
    EXPECT_EQ(Str(zRect(106, 98, eView::kUnlimited, eView::kUnlimited)), Str(top->MinMax()));
    // Every child, shown or not, gets the content area less the border.
    EXPECT_EQ((Expected{"3,25,296,196", "3,25,296,196", "3,25,296,196"}), Frames(*top, {"t0", "t1", "t2"}));

    const struct {
        const char* direction;
        int placement;
    } directions[] = {{"north", 16}, {"south", 32}, {"east", 64}, {"west", 128}, {"up", 16}};
    for (const auto& d : directions) {
        const std::string xml = std::string("<testTab direction='") + d.direction + "'/>";
        auto tabs = Build(xml.c_str());
        EXPECT_EQ(d.placement, static_cast<TestTabView*>(tabs.get())->GetTabDirection()) << d.direction;
    }
}

} // namespace
