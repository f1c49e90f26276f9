// Font descriptions: justification and style letters, GUI records with and without font ids, the record form.
#include "clFont.h"
#include "clFontManager.h"
#include "clNure.h"

#include "zBoot.h"
#include "zRecord.h"
#include "zXML.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

class clFontTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        clNure::boot_Module();
        zBoot::Startup();
    }

    void SetUp() override {
        zRecord table;
        ASSERT_EQ(zXML::ParseFile(zXML::kAttributes, &table, HALVANE_TEST_DATA "/fonts.xml"), 0);
        fManager.AddTable(table);
    }

    clFontManager fManager;
};

// Shutdown forgets every registration, so it runs once, after the last test of the program: a
// suite stopping the modules would leave the tests after it without their names.
class BootShutdown : public testing::Environment {
public:
    void TearDown() override { zBoot::Shutdown(); }
};
testing::Environment* const gBootShutdown = testing::AddGlobalTestEnvironment(new BootShutdown);

const zColor kBlack(0, 0, 0, 255);
const zColor kTranslucentBlack(0, 0, 0, 127);

} // namespace

TEST(clFontLetters, JustificationFromString) {
    const struct {
        const char* text;
        unsigned char flags;
    } cases[] = {
        {"c", 0x30},  {"lt", 0x03}, {"x", 0x00},  {"", 0x00},      {nullptr, 0x00},
        {"rb", 0x0C}, {"hv", 0x30}, {"cc", 0x30}, {"l-t r", 0x07}, {"v", 0x20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        EXPECT_EQ(clFont::JustificationFromString(c.text), c.flags);
    }
}

TEST(clFontLetters, FontStyleFromString) {
    const struct {
        const char* text;
        int flags;
    } cases[] = {
        {"b", 1},        {"i", 2}, {"u", 4},     {"o", 8},   {"oiub", 15},
        {"bold", 1 | 8}, {"", 0},  {nullptr, 0}, {"xyz", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        EXPECT_EQ(clFont::FontStyleFromString(c.text), c.flags);
    }
}

TEST_F(clFontTest, GUIRecordWithoutFontIDReadsItsOwnFieldsOrDefaults) {
    zRecord empty;
    clFont plain(&fManager, empty);
    EXPECT_STREQ(plain.Family(), "Arial");
    EXPECT_STREQ(plain.Style(), "");
    EXPECT_EQ(plain.Size(), 9);
    EXPECT_EQ(plain.GlyphColor(), kBlack);
    EXPECT_EQ(plain.Justification(), 0);
    EXPECT_FALSE(plain.HasShadow());

    zRecord own;
    ASSERT_EQ(zXML::ParseBuffer(zXML::kAttributes, &own,
                                "<text font_family=\"DejaVu Serif\" font_size=\"21\" font_style=\"bi\" "
                                "color=\"#00FF00\" justification=\"rb\" />"),
              0);
    clFont font(nullptr, own);
    EXPECT_STREQ(font.Family(), "DejaVu Serif");
    EXPECT_STREQ(font.Style(), "bi");
    EXPECT_EQ(font.Size(), 21);
    EXPECT_EQ(font.GlyphColor(), zColor(0, 255, 0, 255));
    EXPECT_EQ(font.Justification(), clFont::kJustRight | clFont::kJustBottom);
}

TEST_F(clFontTest, FontIDTakesTheTableVariantAndOnlyColourStyleAndJustificationOverride) {
    zRecord record;
    record.SetCString(z4CC("fnID"), "gui_default");
    record.SetInt32(z4CC("FSiz"), 20);
    record.SetCString(z4CC("FFam"), "Ignored Family");
    clFont fromTable(&fManager, record);
    EXPECT_STREQ(fromTable.Family(), "DejaVu Sans");
    EXPECT_EQ(fromTable.Size(), 13);

    record.SetColor(z4CC("colr"), zColor(1, 2, 3, 4));
    record.SetCString(z4CC("FSty"), "i");
    record.SetCString(z4CC("just"), "h");
    clFont overridden(&fManager, record);
    EXPECT_EQ(overridden.Size(), 13);
    EXPECT_EQ(overridden.GlyphColor(), zColor(1, 2, 3, 4));
    EXPECT_STREQ(overridden.Style(), "i");
    EXPECT_EQ(overridden.Justification(), clFont::kJustHCenter);

    // The variant brings its own colour, justification and shadow along.
    zRecord big;
    big.SetCString(z4CC("fnID"), "title_big");
    clFont title(&fManager, big);
    EXPECT_STREQ(title.Family(), "DejaVu Sans");
    EXPECT_EQ(title.Size(), 28);
    EXPECT_EQ(title.GlyphColor(), zColor(255, 0, 0, 128));
    EXPECT_EQ(title.Justification(), 0x30);
    EXPECT_TRUE(title.HasShadow());

    // An id the table lacks, or no manager at all: the empty record's font.
    for (clFontManager* manager : {&fManager, static_cast<clFontManager*>(nullptr)}) {
        zRecord unknown;
        unknown.SetCString(z4CC("fnID"), manager ? "no_such_font" : "gui_default");
        clFont font(manager, unknown);
        EXPECT_STREQ(font.Family(), "Arial");
        EXPECT_EQ(font.Size(), 9);
        EXPECT_EQ(font.GlyphColor(), kBlack);
        EXPECT_EQ(font.Justification(), 0);
    }

    // A variant naming a font id of its own is not followed round again.
    zRecord loop;
    loop.SetCString(z4CC("fnID"), "loop");
    clFont looped(&fManager, loop);
    EXPECT_STREQ(looped.Family(), "DejaVu Serif");
    EXPECT_EQ(looped.Size(), 15);
}

TEST_F(clFontTest, ShadowFields) {
    zRecord flag;
    flag.SetBool(z4CC("shdT"), true);
    clFont flagged(nullptr, flag);
    EXPECT_EQ(flagged.ShadowColor(), kTranslucentBlack);
    EXPECT_EQ(flagged.ShadowOffset(), zPoint(2, 2));
    EXPECT_EQ(flagged.ShadowBlur(), 2.0f);
    EXPECT_TRUE(flagged.HasShadow());

    zRecord parts;
    ASSERT_EQ(zXML::ParseBuffer(zXML::kAttributes, &parts,
                                "<text shadow=\"1\" shadow_color=\"#0000FF\" shadow_offset=\"4,-3\" "
                                "shadow_blur=\"6.5\" />"),
              0);
    clFont font(nullptr, parts);
    EXPECT_EQ(font.ShadowColor(), zColor(0, 0, 255, 255));
    EXPECT_EQ(font.ShadowOffset(), zPoint(4, -3));
    EXPECT_EQ(font.ShadowBlur(), 6.5f);

    zRecord blurOnly;
    blurOnly.SetFloat(z4CC("shdB"), 1.5f);
    clFont blurred(nullptr, blurOnly);
    EXPECT_TRUE(blurred.HasShadow());
    EXPECT_EQ(blurred.ShadowOffset(), zPoint(0, 0));
    EXPECT_EQ(blurred.ShadowColor(), kBlack);
}

TEST(clFontRecord, RecordFormRoundTrips) {
    clFont font;
    font.SetRequiredUTF8("DejaVu Sans Mono", "bu", 33);
    font.SetJustification(0x12);
    font.SetShadow(zColor(10, 20, 30, 255), zPoint(0, 3), 2.5f);
    zRecord record;
    font.GetAsRecord(record);

    clFont back;
    back.SetFromRecord(record);
    EXPECT_STREQ(back.Family(), "DejaVu Sans Mono");
    EXPECT_STREQ(back.Style(), "bu");
    EXPECT_EQ(back.Size(), 33);
    EXPECT_EQ(back.Justification(), 0x12);
    EXPECT_EQ(back.ShadowOffset(), zPoint(0, 3));
    EXPECT_EQ(back.ShadowColor(), zColor(10, 20, 30, 255));
    EXPECT_EQ(back.ShadowBlur(), 2.5f);

    // Nothing is written for what is not there; black shadows are the default.
    clFont bare;
    bare.SetRequiredUTF8("X", "", 8);
    bare.SetShadow(zColor(0, 0, 0, 90), zPoint(0, 0), 0);
    zRecord small;
    bare.GetAsRecord(small);
    EXPECT_TRUE(small.ExistsID(z4CC("FFam")));
    EXPECT_TRUE(small.ExistsID(z4CC("FSty")));
    EXPECT_TRUE(small.ExistsID(z4CC("FSiz")));
    for (unsigned id : {z4CC("just"), z4CC("shdB"), z4CC("shdO"), z4CC("shdC")})
        EXPECT_FALSE(small.ExistsID(id)) << std::hex << id;

    zRecord defaults;
    clFont fromNothing;
    fromNothing.SetFromRecord(defaults);
    EXPECT_STREQ(fromNothing.Family(), "Arial");
    EXPECT_EQ(fromNothing.Size(), 12);
    EXPECT_EQ(fromNothing.Justification(), 0);
}

TEST(clFontRecord, LongTextsAreCutAtCharacterBoundaries) {
    clFont font;
    std::string ascii(300, 'a');
    std::string accented;
    for (int i = 0; i < 100; ++i)
        accented += "\xC3\xA9"; // é, two bytes each
    font.SetRequiredUTF8(ascii.c_str(), accented.c_str(), 10);
    EXPECT_EQ(strlen(font.Family()), 127u);
    EXPECT_EQ(strlen(font.Style()), 126u);
    EXPECT_EQ(std::string(font.Style()), accented.substr(0, 126));

    font.SetShadow(zColor(1, 1, 1, 1), zPoint(1, 1), 3);
    font.SetJustification(4);
    font.init();
    EXPECT_STREQ(font.Family(), "");
    EXPECT_STREQ(font.Style(), "");
    EXPECT_EQ(font.Size(), 0);
    EXPECT_EQ(font.Justification(), 0);
    EXPECT_EQ(font.ShadowBlur(), 0);
    // The colours and the offset stay.
    EXPECT_EQ(font.ShadowOffset(), zPoint(1, 1));

    font.SetRequiredUTF8(nullptr, nullptr, 5);
    EXPECT_STREQ(font.Family(), "");
}
