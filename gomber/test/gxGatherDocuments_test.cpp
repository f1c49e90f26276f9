// The support report: its sections in order, files and commands that are
// missing, and the log searches around midnight.
#include <gtest/gtest.h>

#include "ePatois.h"
#include "gxGatherDocuments.h"
#include "zRecord.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class GatherDocumentsTest : public testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/gxgather_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override { fs::remove_all(dir); }
    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The text of one section: from its heading to its closing line.
    static std::string section(const std::string& report, const std::string& title) {
        const size_t at = report.find(title + "\n------------------------\n");
        if (at == std::string::npos) return "<missing>";
        const size_t body = at + title.size() + 26;
        const size_t end = report.find("\n------------------------\n\n\n", body - 1);
        return report.substr(body, end == std::string::npos ? std::string::npos : end - body);
    }
    fs::path dir;
};

long long utc(int year, int month, int day, int hour, int minute) {
    struct tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    return static_cast<long long>(timegm(&t));
}

TEST_F(GatherDocumentsTest, DatesAndLogSearchesAroundMidnight) {
    struct Case {
        long long when;
        const char* today;
        const char* earlier;
        size_t searches;
    } cases[] = {
        {utc(2026, 3, 9, 14, 0), "2026.03.09", "2026.03.09", 1},
        {utc(2026, 3, 9, 12, 0), "2026.03.09", "2026.03.09", 1},
        {utc(2026, 3, 9, 0, 30), "2026.03.09", "2026.03.08", 2},
        {utc(2027, 1, 1, 11, 59), "2027.01.01", "2026.12.31", 2},
    };
    for (const Case& c : cases) {
        gxGatherDocuments g;
        g.SetDatesAndTimesAt(c.when);
        EXPECT_EQ(g.Today(), c.today);
        EXPECT_EQ(g.Earlier(), c.earlier);
        const auto searches = g.SystemLogCommands();
        ASSERT_EQ(searches.size(), c.searches) << c.today;
        std::string first = c.today, second = c.earlier;
        first[4] = first[7] = second[4] = second[7] = '-';
        EXPECT_EQ(searches[0][5], first + " 00:00:00");
        if (c.searches == 2) {
            EXPECT_EQ(searches[1][5], second + " 00:00:00");
        }
        EXPECT_NE(std::string(g.TimeText()).find(' '), std::string::npos);
    }
}

TEST_F(GatherDocumentsTest, SectionsSayWhatCouldNotBeRead) {
    const fs::path out = dir / "sections.txt";
    FILE* f = std::fopen(out.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::ofstream(dir / "present.txt") << "line one\nline two\n";
    gxGatherDocuments::WriteCommandSection(f, "QUIET", {{"true"}});
    gxGatherDocuments::WriteCommandSection(f, "ABSENT", {{"halvane-no-such-tool-anywhere"}});
    gxGatherDocuments::WriteCommandSection(f, "TWO", {{"echo", "first"}, {"echo", "second"}});
    gxGatherDocuments::WriteFileSection(f, "FILE", (dir / "present.txt").string());
    gxGatherDocuments::WriteFileSection(f, "NOFILE", (dir / "absent.txt").string());
    std::fclose(f);
    EXPECT_EQ(read(out),
              "QUIET\n------------------------\n\n------------------------\n\n\n"
              "ABSENT\n------------------------\nSOURCE NOT FOUND\n------------------------\n\n\n"
              "TWO\n------------------------\nfirst\nsecond\n\n------------------------\n\n\n"
              "FILE\n------------------------\nline one\nline two\n\n------------------------\n\n\n"
              "NOFILE\n------------------------\nFILE NOT FOUND\n------------------------\n\n\n");
}

TEST_F(GatherDocumentsTest, WholeReportInOrderWithThePreferenceFiles) {
    fs::create_directories(dir / "config" / "Quor Software");
    std::ofstream(dir / "config" / "net.orvelle.halvane.xml") << "<prefs>\n<general max=\"3\"/>\n</prefs>\n";
    std::ofstream(dir / "config" / "Quor Software" / "Halvane Preferences") << "legacy group\n";
    const fs::path report = dir / "report.txt";
    std::ofstream(report) << "an older report that is replaced";
    gxGatherDocuments g;
    g.SetTheFullPath(report.c_str());
    g.SetDatesAndTimes();
    g.GatherSupportInfo_Mac();
    ASSERT_TRUE(g.Written());
    const std::string text = read(report);
    EXPECT_EQ(
        text.rfind("REPORT FOR:\n\n" + std::string(g.TimeText()) + "\n------------------------\n\n\n", 0),
        0u);
    const char* order[] = {"SYSTEM START",
                           "SOFTWARE SECTION",
                           "SERIAL ATA SECTION",
                           "HARDWARE RAID SECTION",
                           "SYSTEM END",
                           "NETWORK START",
                           "NETWORK ADAPTER SECTION",
                           "NETWORK SECTION",
                           "FIREWALL SECTION",
                           "NETWORK END",
                           "HARDWARE START",
                           "HARDWARE SECTION",
                           "MEMORY SECTION",
                           "DISPLAYS SECTION",
                           "USB SECTION",
                           "HARDWARE END",
                           "SOFTWARE START",
                           "APPLICATIONS SECTION",
                           "SOFTWARE END",
                           "HALVANE START",
                           "HALVANE CRASH LOG SECTION",
                           "SYSTEM LOG SECTION",
                           "HALVANE TRACE LOG SECTION",
                           "HALVANE XML SECTION",
                           "HALVANE PREFERENCES SECTION",
                           "HALVANE ENCODER PRESETS SECTION",
                           "HALVANE END"};
    size_t at = 0;
    for (const char* heading : order) {
        const size_t found = text.find(std::string("\n") + heading + "\n", at > 0 ? at - 1 : 0);
        ASSERT_NE(found, std::string::npos) << heading;
        at = found + 1;
    }
    EXPECT_NE(text.find("SYSTEM START\n" + std::string(72, '*') + "\n\n"), std::string::npos);
    EXPECT_NE(text.find("HALVANE END\n" + std::string(72, '*') + "\n\n\n"), std::string::npos);
    EXPECT_EQ(section(text, "HALVANE XML SECTION"), "<prefs>\n<general max=\"3\"/>\n</prefs>\n");
    EXPECT_EQ(section(text, "HALVANE PREFERENCES SECTION"), "legacy group\n");
    EXPECT_EQ(section(text, "HALVANE ENCODER PRESETS SECTION"), "FILE NOT FOUND");
    EXPECT_NE(section(text, "MEMORY SECTION").find("MemTotal:"), std::string::npos);
    char host[256] = {0};
    gethostname(host, sizeof host);
    EXPECT_NE(section(text, "SOFTWARE SECTION").find(host), std::string::npos);
    EXPECT_EQ(text.find("an older report"), std::string::npos);
}

TEST_F(GatherDocumentsTest, TheUserIsToldWhereTheReportWent) {
    const fs::path resources = fs::path(HALVANE_BINARY_DIR) / "Halvane.app" / "Contents" / "Resources";
    ASSERT_TRUE(fs::exists(resources / "patois_common_en.xml"))
        << "the application's resources are not built";
    zRecord info;
    info.SetCString("name", "Halvane");
    // The tables are the process's: the tests after this one get an empty set again.
    struct FreshTablesAfter {
        ~FreshTablesAfter() { ePatois::Startup(); }
    } freshTablesAfter;
    ePatois::Default()->Initialize(info, (resources / "patois_common").c_str());
    ePatois::Default()->LoadLanguage("en");
    gxGatherDocuments g;
    g.SetTheFullPath((dir / "report %s.txt").c_str()); // a path is text, never a format
    g.SetDatesAndTimes();
    g.GatherSupportInfo_Mac();
    ASSERT_TRUE(g.Written());
    EXPECT_EQ(g.FinishedText(), "The support report was saved.\n\n" + (dir / "report %s.txt").string());
    g.SetTheFullPath(nullptr);
    g.GatherSupportInfo_Mac();
    EXPECT_EQ(g.FinishedText(), "The support report could not be saved.");
}

TEST_F(GatherDocumentsTest, NoPathOrNoFolderWritesNothing) {
    const std::string paths[] = {"", (dir / "no" / "such" / "folder" / "report.txt").string()};
    for (const std::string& path : paths) {
        gxGatherDocuments g;
        g.SetTheFullPath(path.c_str());
        g.SetDatesAndTimes();
        g.GatherSupportInfo_Mac();
        EXPECT_FALSE(g.Written()) << path;
    }
    EXPECT_FALSE(fs::exists(dir / "no"));
}

} // namespace
