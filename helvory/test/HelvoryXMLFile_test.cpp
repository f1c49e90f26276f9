#include "HelvoryXMLFile.h"
#include "HelvoryTestSupport.h"
#include "HelvoryZip.h"
#include "HalvaneProcess.h"

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace {

using helvorytest::Sandbox;

TEST(HelvorySecrets, NamesThatHoldSecretsAreKnownInAnyCaseAndSpelling) {
    const struct {
        const char* name;
        bool secret;
    } cases[] = {
        {"password", true},
        {"Password", true},
        {"user_password", true},
        {"passwd", true},
        {"twitterConsumerSecret", true},
        {"twitterConsumerKey", true},
        {"oauth_token", true},
        {"stream_key", true},
        {"StreamKey", true},
        {"api-key", true},
        {"credentials", true},
        {"user", false},
        {"path", false},
        {"chroma_key", false},
        {"hot_key", false},
        {"url", false},
        {"name", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HelvoryXMLFile::IsSecretName(c.name), c.secret) << c.name;
}

TEST(HelvorySecrets, ScrubbingMasksAttributesElementsAndNamedValuesAndKeepsTheRest) {
    Sandbox sandbox;
    const std::string file = sandbox.dir + "/prefs.xml";
    sandbox.Write(file, "<prefs><account user=\"ada\" password=\"pw1\" empty_password=\"\"/>"
                        "<token>tok-2</token><setting name=\"Password\" value=\"pw3\">pw4</setting>"
                        "<setting name=\"volume\" value=\"11\"/><secret><part>p5</part></secret>"
                        "<mru_file path=\"/shows/a.hlvd\"/></prefs>");
    HelvoryXMLFile xml;
    ASSERT_TRUE(xml.Load(file)) << xml.Error();
    const std::string text = xml.ScrubbedText();
    for (const char* secret : {"pw1", "tok-2", "pw3", "pw4", "p5"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << text;
    for (const char* kept : {"user=\"ada\"", "empty_password=\"\"", "value=\"11\"", "/shows/a.hlvd",
                             "password=\"********\"", "<token>********</token>"})
        EXPECT_NE(text.find(kept), std::string::npos) << kept << " in " << text;
    // The document read stays as it was.
    EXPECT_EQ(xml.Select("descendant::account/@password"), std::vector<std::string>{"pw1"});
    EXPECT_EQ(xml.Select("descendant::mru_file/@path"), std::vector<std::string>{"/shows/a.hlvd"});
}

TEST(HelvorySecrets, MalformedMarkupIsRepairedAndWhatIsNoXMLIsRefused) {
    Sandbox sandbox;
    const struct {
        std::string text;
        bool loads;
    } cases[] = {
        {"<a><b password=\"x\"></a>", true},
        {"<a><mru_file path=\"/x\"/>", true},
        {"not xml at all", false},
        {"", false},
        {std::string("\x00\x01\x02\xff", 4), false},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string file = sandbox.dir + "/f" + std::to_string(n++) + ".xml";
        sandbox.Write(file, c.text);
        HelvoryXMLFile xml;
        EXPECT_EQ(xml.Load(file), c.loads) << c.text;
        if (c.loads)
            EXPECT_EQ(xml.ScrubbedText().find("password=\"x\""), std::string::npos);
        else
            EXPECT_EQ(xml.Error(), "not readable as XML");
    }
    HelvoryXMLFile missing;
    EXPECT_FALSE(missing.Load(sandbox.dir + "/none.xml"));
    EXPECT_FALSE(missing.Error().empty());
}

TEST(HelvoryZipFile, EntriesAreDeflatedDatedAndReadBackByPython) {
    Sandbox sandbox;
    const std::string source = sandbox.dir + "/in.log";
    const std::string text(100000, 'a');
    sandbox.Write(source, text, 3 * 86400.0);
    const std::string zipPath = sandbox.dir + "/out.zip";
    {
        HelvoryZip zip;
        ASSERT_TRUE(zip.Create(zipPath));
        EXPECT_TRUE(zip.AddFile(source, "logs/in.log"));
        EXPECT_FALSE(zip.AddFile(sandbox.dir + "/none.log", "none.log"));
        EXPECT_FALSE(zip.AddFile(sandbox.dir, "folder"));
        // A pipe nobody writes to is no file and does not hold the report up.
        ASSERT_EQ(mkfifo((sandbox.dir + "/pipe").c_str(), 0600), 0);
        EXPECT_FALSE(zip.AddFile(sandbox.dir + "/pipe", "pipe"));
        EXPECT_TRUE(zip.AddData("made.txt", "made\n", 5, time_t(1700000000)));
        EXPECT_TRUE(zip.Close());
    }
    auto facts = helvorytest::Inspect(sandbox.dir, "zip " + zipPath);
    EXPECT_EQ(facts["tested"], "None");
    EXPECT_EQ(facts["entries"], "logs/in.log|made.txt");
    EXPECT_EQ(facts["method:logs/in.log"], "8");
    EXPECT_EQ(facts["entry:made.txt"], "\"made\\n\"");
    EXPECT_EQ(facts["entry:logs/in.log"].size(), text.size() + 2);
    struct tm parts;
    const time_t made = 1700000000;
    localtime_r(&made, &parts);
    char date[32];
    strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &parts);
    // Zip times count in steps of two seconds.
    EXPECT_EQ(facts["date:made.txt"].substr(0, 16), std::string(date).substr(0, 16));

    // Cross-checked with the unzip tool.
    int status = 0;
    const std::string listing = halvane_test::OutputOf("unzip -l " + zipPath, &status);
    EXPECT_EQ(status, 0) << listing;
    EXPECT_NE(listing.find("logs/in.log"), std::string::npos) << listing;

    HelvoryZip bad;
    EXPECT_FALSE(bad.Create(sandbox.dir + "/no/folder/x.zip"));
    EXPECT_FALSE(bad.AddData("x", "x", 1, 0));
    EXPECT_FALSE(bad.Close());
}

} // namespace
