// The Riverlet preferences section of a real document and the reading of a
// password stored in protected form.
// Resources are read from the build tree (HALVANE_BINARY_DIR).
#include "output_settings_test_support.h"

#include "RiverletDocPrefs.h"
#include "RiverletLoginDialog.h"
#include "gxDocument.h"
#include "zString.h"

#include <cstring>

namespace {

class RiverletDocPrefsTest : public outsettings_test::GuiFixture {};

TEST_F(RiverletDocPrefsTest, ChildrenAreReplacedByNameAndAnUnchangedBooleanLeavesTheDocumentClean) {
    RiverletDocPrefs prefs(*document);
    zRecord none;
    prefs.Get("login", none);
    EXPECT_EQ(none.VariableCount(), 0);
    EXPECT_FALSE(prefs.AsBool("recording", "recordToRiverlet"));

    zRecord login;
    login.SetBool("rememberMe", true);
    login.SetCString("userName", "ann");
    prefs.Set("login", login);
    zRecord settings;
    settings.SetCString("channelCode", "c2");
    prefs.Set("settings", settings);
    EXPECT_TRUE(document->IsDirty());

    zRecord replaced;
    replaced.SetCString("userName", "bob");
    prefs.Set("login", replaced);
    zRecord back;
    prefs.Get("login", back);
    EXPECT_STREQ(back.AsCString("userName", ""), "bob");
    EXPECT_FALSE(back.ExistsName("rememberMe")) << "a child is replaced, not merged";
    prefs.Get("settings", back);
    EXPECT_STREQ(back.AsCString("channelCode", ""), "c2");
    zRecord section;
    ASSERT_EQ(document->GetSection(RiverletDocPrefs::kSection, section), 0);
    EXPECT_EQ(section.ChildCount(), 2) << "one child per name";

    const struct {
        bool value;
        bool dirties;
    } steps[] = {{true, true}, {true, false}, {false, true}, {false, false}};
    for (const auto& s : steps) {
        document->SetDirty(false);
        prefs.SetBool("recording", "recordToRiverlet", s.value);
        EXPECT_EQ(prefs.AsBool("recording", "recordToRiverlet"), s.value);
        EXPECT_EQ(document->IsDirty(), s.dirties) << s.value;
    }
}

TEST(RiverletStoredPassword, APasswordWrittenUnderTheKeyReadsBack) {
    const struct {
        const char* password;
    } cases[] = {
        {"secret"}, {"p&ss w0rd!"}, {"\xC3\xA9t\xC3\xA9"}, {"a-much-longer-password-than-one-block"}};
    for (const auto& c : cases) {
        zString stored(c.password);
        stored.TeanEncode("qwpelo#27m!tfra");
        zString out;
        EXPECT_STREQ(RiverletLoginDialog::decodeUserPwd(stored.Str(), out), c.password);
        // The core cipher works on whole 8-byte blocks: the key matters for those.
        if (std::strlen(c.password) >= 8) {
            zString other(stored.Str());
            EXPECT_STRNE(other.TeanDecode("another-key-123"), c.password) << "the key matters";
        }
    }
    zString out;
    EXPECT_STREQ(RiverletLoginDialog::decodeUserPwd(nullptr, out), "");
    EXPECT_STREQ(RiverletLoginDialog::decodeUserPwd("", out), "");
}

} // namespace
