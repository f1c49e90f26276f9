// The program's texts: language choice from the user's locale, the family of
// localisation files next to the base file, first-text-wins and placeholders.
#include "gnPatois.h"
#include "pellow_env.h"

#include "zRecord.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Sets the locale variables for one test and puts the old ones back.
class LocaleEnv {
public:
    LocaleEnv(const char* language, const char* lcAll) {
        for (const char* var : kVars) {
            const char* v = getenv(var);
            fSaved.push_back(v ? std::make_pair(true, std::string(v)) : std::make_pair(false, std::string()));
            unsetenv(var);
        }
        if (language) setenv("LANGUAGE", language, 1);
        if (lcAll) setenv("LC_ALL", lcAll, 1);
    }
    ~LocaleEnv() {
        for (size_t i = 0; i < fSaved.size(); ++i) {
            if (fSaved[i].first)
                setenv(kVars[i], fSaved[i].second.c_str(), 1);
            else
                unsetenv(kVars[i]);
        }
    }

private:
    static constexpr const char* kVars[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::pair<bool, std::string>> fSaved;
};

class PellowPatoisFiles : public testing::Test {
protected:
    void SetUp() override {
        pellowtest::BootCore();
        fDir = fs::temp_directory_path() / ("pellow_patois_" + std::to_string(getpid()));
        fs::remove_all(fDir);
        fs::create_directories(fDir);
    }
    void TearDown() override { fs::remove_all(fDir); }
    void write(const char* name, const std::string& text) { std::ofstream(fDir / name) << text; }
    std::string base(const char* lang) { return (fDir / ("patois_pellow_" + std::string(lang) + ".xml")).string(); }
    fs::path fDir;
};

TEST(PellowPatois, UserLanguageFromLocale) {
    const struct {
        const char* language;
        const char* lcAll;
        const char* restrict;
        const char* expected;
    } cases[] = {
        {"fi_FI", "fi_FI.UTF-8", "", "en"},        // Finnish is offered but has no code: the default
        {nullptr, "de_DE.UTF-8", "", "de"},
        {nullptr, "ja_JP.UTF-8", "", "jp"},
        {nullptr, "he_IL.UTF-8", "", "iw"},
        {nullptr, "pt_BR.UTF-8", "", "pt_BR"},
        {"xx:fr_CA:de", "fr_CA.UTF-8", "", "fr"},  // the first language we offer wins
        {nullptr, "zz_ZZ", "", "en"},              // none offered: the default
        {"de", "C", "", "en"},                     // the C locale turns the list off
        {nullptr, "de_DE.UTF-8", "en,de", "de"},
        {nullptr, "fr_FR.UTF-8", "en,de", "en"},   // restricted to other languages
    };
    pellowtest::BootCore();
    for (const auto& c : cases) {
        LocaleEnv env(c.language, c.lcAll);
        gnPatois patois;
        zRecord info;
        info.SetCString("restrictToLanguages", c.restrict);
        patois.Initialize(info, "");
        EXPECT_STREQ(patois.GetUserLanguage("en"), c.expected) << (c.language ? c.language : "-") << " " << c.lcAll;
    }
}

TEST_F(PellowPatoisFiles, FamilyFirstTextWinsAndPlaceholders) {
    write("patois_pellow_fr.xml", R"(<?xml version="1.0" encoding="utf-8"?>
<patois>
  <language id="en"><gn_pause s="Pause"/></language>
  <language id="fr">
    <gn_pause s="Pause FR" mac="Pause ici"/>
    <gn_pause s="second text"/>
    <gn_width_label s="Largeur de #APPLICATION_NAME#"/>
    <gn_empty/>
  </language>
</patois>)");
    // Same name with a further extension: read too, after the base file.
    write("patois_pellow_fr.xml.local", R"(<patois><language id="fr">
      <gn_pause s="from the add-on"/><gn_height_label s="Hauteur"/></language></patois>)");
    write("patois_pellow_de.xml", R"(<patois><language id="fr"><gn_source_label s="Quelle"/></language></patois>)");
    write("patois_pellow_fr.broken", "<patois><language id='fr'><gn_selection_label s='x'");

    gnPatois patois;
    patois.SetBasePath(base("fr").c_str());
    patois.LoadLanguage("fr");
    EXPECT_STREQ(patois.CurrentLanguage(), "fr");
    EXPECT_STREQ(patois.Lookup("gn_pause"), "Pause ici");
    EXPECT_STREQ(patois.Lookup("gn_width_label"), "Largeur de ");
    EXPECT_STREQ(patois.Lookup("gn_height_label"), "Hauteur");
    EXPECT_STREQ(patois.Lookup("gn_source_label"), "gn_source_label"); // the German file is not read
    EXPECT_STREQ(patois.Lookup("gn_empty"), "gn_empty");
    EXPECT_STREQ(patois.Lookup("gn_missing"), "gn_missing");
    EXPECT_EQ(patois.Lookup(nullptr), nullptr);

    // A new language replaces the whole table; an empty code means English.
    patois.LoadLanguage("");
    EXPECT_STREQ(patois.CurrentLanguage(), "en");
    EXPECT_STREQ(patois.Lookup("gn_height_label"), "gn_height_label");
    EXPECT_STREQ(patois.Lookup("gn_pause"), "Pause");
}

TEST_F(PellowPatoisFiles, InitializeFillsPlaceholdersAndReadsTheAddOnSet) {
    write("patois_pellow_en.xml", R"X(<patois><language id="en">
      <gn_menu_about s="About #APPLICATION_NAME# by #COMPANY_NAME# (#SUPPORT_EMAIL#, #COMPANY_WEBSITE#)"/>
      <gn_menu_help s="#APPLICATION_PRO_NAME#/#APPLICATION_STD_NAME#/#APPLICATION_LITE_NAME#"/>
    </language></patois>)X");
    write("oem_en.xml", R"(<patois><language id="en"><gn_menu_about s="not this"/><gn_menu_file s="Fichier"/>
      </language></patois>)");
    zRecord info;
    info.SetCString("name", "Glimmerpost");
    info.SetCString("company", "Orvelle");
    info.SetCString("supportEmail", "help@example.org");
    info.SetCString("website", "example.org");
    info.SetCString("proProductName", "Pro");
    info.SetCString("standardProductName", "Std");
    info.SetCString("liteProductName", "Lite");
    info.SetCString("patoisBaseOEM", "oem_en.xml");
    gnPatois patois;
    patois.Initialize(info, base("en").c_str());
    patois.LoadLanguage("en");
    EXPECT_STREQ(patois.Lookup("gn_menu_about"), "About Glimmerpost by Orvelle (help@example.org, example.org)");
    EXPECT_STREQ(patois.Lookup("gn_menu_help"), "Pro/Std/Lite");
    EXPECT_STREQ(patois.Lookup("gn_menu_file"), "Fichier");
}

TEST_F(PellowPatoisFiles, MissingOrBrokenFilesLeaveKeys) {
    write("patois_pellow_en.xml", "<patois><language id='en'><gn_pause s='Pause'");
    gnPatois patois;
    patois.SetBasePath(base("en").c_str());
    patois.LoadLanguage("en");
    EXPECT_STREQ(patois.Lookup("gn_pause"), "gn_pause");
    patois.SetBasePath((fDir / "nowhere" / "patois_pellow_en.xml").c_str());
    patois.LoadLanguage("en");
    EXPECT_STREQ(patois.Lookup("gn_pause"), "gn_pause");
}

TEST(PellowPatois, DefaultInstanceLifecycle) {
    gnPatois* first = gnPatois::Default();
    EXPECT_EQ(gnPatois::Default(), first);
    gnPatois* fresh = gnPatois::Startup();
    EXPECT_EQ(gnPatois::Default(), fresh);
    EXPECT_STREQ(fresh->CurrentLanguage(), "en");
    gnPatois::Shutdown();
    EXPECT_NE(gnPatois::Default(), nullptr);
    gnPatois::Shutdown();
}

} // namespace
