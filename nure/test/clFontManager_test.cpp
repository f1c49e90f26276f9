// Font tables by platform and language, the font cache, platform fonts, missing fonts and tables.
#include "clFont.h"
#include "clFontManager.h"
#include "clMacFont.h"
#include "clNure.h"

#include "graphics/grFont.h"

#include "zBoot.h"
#include "zRecord.h"
#include "zXML.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class clFontManagerTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        clNure::boot_Module();
        zBoot::Startup();
    }

    static void Load(clFontManager& manager, const char* file) {
        zRecord table;
        ASSERT_EQ(
            zXML::ParseFile(zXML::kAttributes, &table, (std::string(HALVANE_TEST_DATA "/") + file).c_str()),
            0);
        manager.AddTable(table);
    }
    void SetUp() override { Load(fManager, "fonts.xml"); }

    std::string FamilyOf(const char* id) {
        zString family;
        int size = 0;
        fManager.FindFontFaceSize(id, &family, &size);
        return std::string(family.Str()) + "/" + std::to_string(size);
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

} // namespace

TEST_F(clFontManagerTest, VariantsByLanguage) {
    const struct {
        const char* language;
        const char* id;
        const char* expected; // family/size, "" for none
    } cases[] = {
        {"de", "title_big", "DejaVu Serif/30"},
        {"fr", "title_big", "DejaVu Sans/28"},
        {"ja", "title_big", "DejaVu Sans Mono/26"},
        {"en", "title_big", "DejaVu Sans/28"},
        {"en", "two_any", "DejaVu Serif/11"}, // the later of two "any" variants
        {"de", "german_only", "DejaVu Serif/17"},
        {"en", "german_only", ""},
        {"en", "no_such_font", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.id);
        fManager.SwitchLanguage(c.language);
        EXPECT_STREQ(fManager.Language(), c.language);
        zRecord variant;
        variant.SetInt32(z4CC("test"), 1);
        int result = fManager.GetFontRecord(c.id, variant);
        if (!*c.expected) {
            EXPECT_EQ(result, -1);
            EXPECT_TRUE(variant.ExistsID(z4CC("test"))); // untouched
            EXPECT_EQ(fManager.FindFont(c.id, "mac", c.language), nullptr);
            continue;
        }
        ASSERT_EQ(result, 0);
        EXPECT_FALSE(variant.ExistsID(z4CC("test")));
        EXPECT_EQ(std::string(variant.AsCString(z4CC("FFam"), "")) + "/" +
                      std::to_string(variant.AsInt32(z4CC("FSiz"), 0)),
                  c.expected);
        EXPECT_EQ(FamilyOf(c.id), c.expected);
    }
    // Only the platform asked for is read.
    EXPECT_NE(fManager.FindFont("gui_default", "win", "en"), nullptr);
    EXPECT_EQ(fManager.FindFont("gui_default", "linux", "en"), nullptr);
    EXPECT_EQ(fManager.FindFont(nullptr, "mac", "en"), nullptr);
}

TEST_F(clFontManagerTest, FaceAndSizeFallBackToTheApplicationFont) {
    EXPECT_EQ(FamilyOf(nullptr), "DejaVu Sans/13");
    EXPECT_EQ(FamilyOf(""), "DejaVu Sans/13");
    const std::string defaults =
        std::string(fManager.DefaultFamily()) + "/" + std::to_string(fManager.DefaultSize());
    EXPECT_EQ(FamilyOf("no_such_font"), defaults);
    EXPECT_EQ(fManager.DefaultFamily(), grFontSystemFamily());
    EXPECT_NE(fManager.DefaultFont(), nullptr);
    EXPECT_NE(fManager.DefaultFont()->Font(), nullptr);

    // A manager without a table answers the defaults everywhere.
    clFontManager empty;
    zString family;
    int size = 0;
    empty.FindFontFaceSize("gui_default", &family, &size);
    EXPECT_STREQ(family.Str(), empty.DefaultFamily());
    EXPECT_EQ(size, empty.DefaultSize());
    zRecord out;
    EXPECT_EQ(empty.GetFontRecord("gui_default", out), -1);
    EXPECT_EQ(empty.MacFont_ByID("gui_default"), empty.DefaultFont());
    EXPECT_EQ(empty.FindFont("gui_default", "mac", "en"), nullptr);
}

TEST_F(clFontManagerTest, FontsAreMadeOncePerIdAndVariantLanguage) {
    clMacFont* english = fManager.MacFont_ByID("title_big");
    ASSERT_NE(english, nullptr);
    EXPECT_EQ(fManager.MacFont_ByID("title_big"), english);
    EXPECT_EQ(english->Size(), 28);
    EXPECT_EQ(grFontCopyFamilyName(english->Font()), "DejaVu Sans");

    // French has no variant of its own: the "any" font made for English serves.
    fManager.SwitchLanguage("fr");
    EXPECT_EQ(fManager.MacFont_ByID("title_big"), english);

    fManager.SwitchLanguage("de");
    clMacFont* german = fManager.MacFont_ByID("title_big");
    ASSERT_NE(german, english);
    EXPECT_EQ(german->Size(), 30);
    EXPECT_STREQ(german->Style(), "b");
    EXPECT_EQ(grFontGetTraits(german->Font()), static_cast<unsigned>(grFontTraitBold));
    EXPECT_EQ(fManager.MacFont_ByID("title_big"), german);

    fManager.SwitchLanguage("en");
    EXPECT_EQ(fManager.MacFont_ByID("title_big"), english);

    // Null and empty ids mean the GUI default; ids without a variant the default font.
    EXPECT_EQ(fManager.MacFont_ByID(nullptr), fManager.MacFont_ByID("gui_default"));
    EXPECT_EQ(fManager.MacFont_ByID(""), fManager.MacFont_ByID("gui_default"));
    EXPECT_EQ(fManager.MacFont_ByID("no_such_font"), fManager.DefaultFont());
    EXPECT_EQ(fManager.MacFont_ByID("german_only"), fManager.DefaultFont());
}

TEST_F(clFontManagerTest, MissingFamilyGivesAFontObjectWithoutAFont) {
    clMacFont* missing = fManager.MacFont_ByID("missing_family");
    ASSERT_NE(missing, nullptr);
    EXPECT_NE(missing, fManager.DefaultFont());
    EXPECT_EQ(missing->Font(), nullptr);
    EXPECT_EQ(missing->FontPixelHeight(), 0);
    EXPECT_EQ(fManager.MacFont_ByID("missing_family"), missing);
}

TEST_F(clFontManagerTest, LaterTablesAddTheirEntriesBehind) {
    Load(fManager, "fonts_extra.xml");
    // Entries already there win; new ones become known.
    EXPECT_EQ(FamilyOf("gui_default"), "DejaVu Sans/13");
    EXPECT_EQ(FamilyOf("caption"), "DejaVu Sans Mono/16");
    clMacFont* caption = fManager.MacFont_ByID("caption");
    EXPECT_EQ(grFontGetTraits(caption->Font()), static_cast<unsigned>(grFontTraitItalic));

    // The first table is a copy: the manager does not keep the caller's record.
    clFontManager other;
    {
        zRecord table;
        ASSERT_EQ(zXML::ParseFile(zXML::kAttributes, &table, HALVANE_TEST_DATA "/fonts_extra.xml"), 0);
        other.AddTable(table);
    }
    zString family;
    int size = 0;
    other.FindFontFaceSize("gui_default", &family, &size);
    EXPECT_STREQ(family.Str(), "DejaVu Serif");
    EXPECT_EQ(size, 40);
}

TEST_F(clFontManagerTest, LanguageCodesAreCut) {
    fManager.SwitchLanguage("a-very-long-language-code");
    EXPECT_STREQ(fManager.Language(), "a-very-long-lan");
    fManager.SwitchLanguage(nullptr);
    EXPECT_STREQ(fManager.Language(), "");
}

TEST(clMacFont, FaceNamesAndFonts) {
    const struct {
        const char* style;
        const char* face;
    } faces[] = {
        {"", ""},
        {"b", "Bold"},
        {"bi", "BoldItalic"},
        {"ib", "BoldItalic"},
        {"oubi", "BoldItalicUnderlineOutline"},
        {"x", ""},
        {nullptr, ""},
    };
    for (const auto& f : faces)
        EXPECT_STREQ(clMacFont::FaceName(f.style).Str(), f.face) << (f.style ? f.style : "(null)");

    const struct {
        const char* family;
        const char* style;
        bool found;
        unsigned traits;
    } fonts[] = {
        {"DejaVu Sans", "", true, 0},
        {"DejaVu Sans", "b", true, grFontTraitBold},
        {"DejaVu Serif", "bi", true, grFontTraitBold | grFontTraitItalic},
        // No face is named for underlining: the font named by the family serves.
        {"DejaVu Sans", "u", true, 0},
        {"DejaVu Sans Bold", "", true, grFontTraitBold},
        {"No Such Family", "b", false, 0},
        {nullptr, "", false, 0},
    };
    for (const auto& f : fonts) {
        SCOPED_TRACE(std::string(f.family ? f.family : "(null)") + " " + f.style);
        clMacFont font(f.family, 20, f.style);
        ASSERT_EQ(font.Font() != nullptr, f.found);
        if (f.found) {
            EXPECT_EQ(grFontGetTraits(font.Font()), f.traits);
        }
    }

    clMacFont sans("DejaVu Sans", 20, "bu");
    const int height = sans.FontPixelHeight(true);
    EXPECT_EQ(height, static_cast<int>(grFontGetAscender(sans.Font()) + grFontGetDescender(sans.Font()) +
                                       grFontGetXHeight(sans.Font())));
    EXPECT_GT(height, 15);
    EXPECT_LT(height, 30);
    clFont described;
    sans.ToNure(described);
    EXPECT_STREQ(described.Family(), "DejaVu Sans");
    EXPECT_STREQ(described.Style(), "bu");
    EXPECT_EQ(described.Size(), 20);
}
