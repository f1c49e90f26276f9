// Localisation tables: the language chosen, the files of a family, placeholders.
#include "ePatois.h"

#include "zBoot.h"
#include "zRecord.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

class BootEnvironment : public testing::Environment {
public:
    void SetUp() override { zBoot::Startup(); }
    void TearDown() override { zBoot::Shutdown(); }
};
testing::Environment* const gBoot = testing::AddGlobalTestEnvironment(new BootEnvironment);

class ePatoisTest : public testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/orim_patois_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        info.SetCString("name", "Halvane");
        info.SetCString("company", "Quor");
    }
    void TearDown() override {
        ePatois::SetPreferredLanguagesForTesting(nullptr);
        std::string cmd = "rm -rf '" + dir + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    void Write(const std::string& name, const std::string& text) {
        FILE* f = fopen((dir + "/" + name).c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs(text.c_str(), f);
        fclose(f);
    }
    std::string Base(const char* family = "patois_common_en") { return dir + "/" + family; }
    std::string dir;
    zRecord info;
};

} // namespace

TEST_F(ePatoisTest, LooksUpTextsOfTheLoadedLanguage) {
    Write("patois_common_en.xml",
          "<patois><language id='en'>"
          "<greet s='Hello #APPLICATION_NAME#, #APPLICATION_NAME# by #COMPANY_NAME#' />"
          "<both s='generic' mac='for this system' />"
          "<nothing />"
          "</language><language id='de'><greet s='Hallo' /></language></patois>");
    ePatois tables;
    tables.Initialize(info, Base().c_str());
    tables.LoadLanguage("en");
    EXPECT_STREQ(tables.LookupKey("greet"), "Hello Halvane, Halvane by Quor");
    EXPECT_STREQ(tables.LookupKey("both"), "for this system");
    const char* missing = "nothing";
    EXPECT_EQ(tables.LookupKey(missing), missing); // the very key, not a copy
    EXPECT_EQ(tables.LookupKey(nullptr), nullptr);
    tables.LoadLanguage("de");
    EXPECT_STREQ(tables.LookupKey("greet"), "Hallo");
    EXPECT_STREQ(tables.CurrentLanguage(), "de");
    tables.LoadLanguage(nullptr);
    EXPECT_STREQ(tables.CurrentLanguage(), "en");
}

TEST_F(ePatoisTest, EveryFileOfTheFamilyIsReadAndTheFirstTextWins) {
    Write("patois_common_en.xml", "<patois><language id='fr'><a s='one' /></language></patois>");
    Write("patois_common_fr.xml", "<patois><language id='fr'><a s='two' /><b s='bee' /></language></patois>");
    Write("patois_other_fr.xml", "<patois><language id='fr'><c s='not in the family' /></language></patois>");
    Write("patois_common_xx.xml", "this is not XML");
    Write("extra_fr.xml",
          "<patois><language id='fr'><c s='second family' /><a s='three' /></language></patois>");
    info.SetCString("patoisBaseOEM", "extra_en");
    ePatois tables;
    tables.Initialize(info, Base().c_str());
    tables.LoadLanguage("fr");
    const std::string a = tables.LookupKey("a");
    EXPECT_TRUE(a == "one" || a == "two") << a; // whichever file the folder lists first
    EXPECT_STREQ(tables.LookupKey("b"), "bee");
    EXPECT_STREQ(tables.LookupKey("c"), "second family");
}

TEST_F(ePatoisTest, TheUserLanguageFollowsTheSystemsPreference) {
    const struct {
        const char* preferred;
        const char* restriction;
        const char* def;
        const char* chosen;
    } cases[] = {
        {"fr_FR.UTF-8", "", "en", "fr"},
        {"fi_FI.UTF-8:de_DE", "", "xx", "xx"}, // Finnish keeps the caller's default
        {"pt_BR.UTF-8", "", "en", "pt_BR"},
        {"pt_PT", "", "en", "pt_BR"},
        {"ja_JP", "", "en", "jp"},
        {"he_IL", "", "en", "iw"},
        {"tlh:de_AT", "", "en", "de"},
        {"fr_FR", "en,de", "en", "en"}, // French is not allowed here
        {"de_DE", "en,de", "en", "de"},
        {"", "", "en", "en"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preferred);
        ePatois::SetPreferredLanguagesForTesting(c.preferred);
        zRecord appInfo;
        appInfo.SetCString("restrictToLanguages", c.restriction);
        ePatois tables;
        tables.Initialize(appInfo, Base().c_str());
        EXPECT_STREQ(tables.GetUserLanguage(c.def), c.chosen);
        EXPECT_STREQ(tables.UserLanguage(), c.chosen);
    }
}

TEST_F(ePatoisTest, TheLanguageComesFromTheShellsVariables) {
    const char* names[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::pair<bool, std::string>> saved;
    for (const char* name : names) {
        const char* v = getenv(name);
        saved.emplace_back(v != nullptr, v ? v : "");
    }
    const struct {
        const char* language;
        const char* all;
        const char* messages;
        const char* lang;
        const char* chosen;
    } cases[] = {
        {"de:fr", "", "fr_FR.UTF-8", "en_US.UTF-8", "de"}, // the list comes first
        {"", "", "fr_FR.UTF-8", "de_DE.UTF-8", "fr"},      // messages before LANG
        {"", "it_IT", "fr_FR.UTF-8", "de_DE.UTF-8", "it"}, // LC_ALL before both
        {"de", "C", "", "", "en"},                         // the C locale turns the list off
        {"", "", "", "sv_SE.UTF-8", "sv"},
    };
    ePatois::SetPreferredLanguagesForTesting(nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        const char* values[] = {c.language, c.all, c.messages, c.lang};
        for (int i = 0; i < 4; ++i) {
            if (*values[i])
                setenv(names[i], values[i], 1);
            else
                unsetenv(names[i]);
        }
        ePatois tables;
        tables.Initialize(info, Base().c_str());
        EXPECT_STREQ(tables.GetUserLanguage("en"), c.chosen);
    }
    for (int i = 0; i < 4; ++i) {
        if (saved[i].first)
            setenv(names[i], saved[i].second.c_str(), 1);
        else
            unsetenv(names[i]);
    }
}

TEST_F(ePatoisTest, AMissingFolderGivesKeys) {
    ePatois tables;
    tables.Initialize(info, (dir + "/gone/patois_common_en").c_str());
    tables.LoadLanguage("en");
    EXPECT_STREQ(tables.LookupKey("greet"), "greet");
}
