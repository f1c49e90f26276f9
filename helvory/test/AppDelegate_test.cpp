#include "AppDelegate.h"
#include "HalvaneProcess.h"
#include "HelvoryTestSupport.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSettings>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using helvorytest::Alerts;
using helvorytest::Inspect;
using helvorytest::Sandbox;

constexpr double kDay = 86400.0;
const char kSeparator[] = "\n------------------------\n\n\n";

// The assistant with the platform's answers given by the test: the save panel
// answers savePath (cancelled when empty), and the main application counts as
// running when running says so (the real process list when unset).
class Assistant : public AppDelegate {
public:
    std::string savePath;
    int running = -1;

protected:
    bool RunSavePanel(std::string& path) override {
        if (savePath.empty()) return false;
        path = savePath;
        return true;
    }
    bool IsHalvaneRunning() override { return running < 0 ? AppDelegate::IsHalvaneRunning() : running == 1; }
};

class HelvoryAssistant : public ::testing::Test {
protected:
    void SetUp() override {
        helvorytest::CatchAlerts();
        assistant = std::make_unique<Assistant>();
        assistant->MakeWindow();
    }
    void TearDown() override { assistant.reset(); }

    void SetSupportURL(const std::string& url) {
        QSettings settings(QString::fromStdString(AppDelegate::DefaultsFile()), QSettings::IniFormat);
        settings.setValue("SupportURL", QString::fromStdString(url));
    }
    void FillForm(const char* email, const char* description) {
        assistant->fEmailAddress->setText(email);
        assistant->fFirstName->setText("Ada");
        assistant->fLastName->setText("Quill");
        assistant->fCompany->setText("Quill & Sons");
        assistant->fDescription->setPlainText(description);
    }
    // The user's files as a report should find them (and some it should leave out).
    void MakeUserFiles() {
        const std::string halvane = sandbox.logs + "/Halvane/";
        sandbox.Write(halvane + "recent.log", "changed nine days ago\n", 9 * kDay);
        sandbox.Write(halvane + "ancient.log", "changed eleven days ago\n", 11 * kDay);
        sandbox.Write(halvane + "old/moved.log", "in a sub-folder\n", kDay);
        sandbox.Write(halvane + ".hidden.log", "hidden\n", kDay);
        const std::string crash = sandbox.logs + "/CrashReporter/";
        sandbox.Write(crash + "Halvane_2026-12-15.crash", "our crash\n", 2 * kDay);
        sandbox.Write(crash + "Other_2026-12-15.crash", "someone else's\n", 2 * kDay);
        sandbox.Write(crash + ".Halvane_hidden.crash", "hidden\n", 2 * kDay);
        sandbox.Write(crash + "Halvane_2026-11-01.crash", "too old\n", 40 * kDay);
        const std::string diagnostic = sandbox.logs + "/DiagnosticReports/";
        sandbox.Write(diagnostic + "Halvane_hang.diag", "our hang\n", kDay);
        sandbox.Write(diagnostic + "Finder_hang.diag", "not ours\n", kDay);
        const std::string docs = sandbox.dir + "/docs/";
        sandbox.Write(docs + "show.hlvd",
                      "<document><destination url=\"rtmp://live.example/app\" stream_key=\"sk-live-42\" "
                      "password=\"doc-pw\"/></document>\n",
                      3 * kDay);
        sandbox.Write(sandbox.dir + "/docs2/show.hlvd", "<document><shot name=\"second\"/></document>\n",
                      kDay);
        sandbox.Write(
            sandbox.config + "/net.orvelle.halvane.xml",
            "<preferences><mru><mru_file path=\"" + docs + "show.hlvd\"/><mru_file path=\"" + docs +
                "missing.hlvd\"/><mru_file path=\"" + sandbox.dir +
                "/docs2/show.hlvd\"/></mru><output user=\"ada\" password=\"hunter2\"/>"
                "<twitter twitterConsumerSecret=\"tw-secret\"/><general volume=\"7\"/></preferences>\n",
            kDay);
        // Malformed, as an older plug-in may have left it: repaired, still masked.
        sandbox.Write(sandbox.config + "/net.orvelle.halvane.netwell.xml",
                      "<cameras><camera name=\"door\" password=\"cam-pw\"><url>rtsp://door</url></cameras>",
                      kDay);
        sandbox.Write(sandbox.trace, "trace: launch finished\n", kDay);
    }

    Sandbox sandbox;
    std::unique_ptr<Assistant> assistant;
};

TEST(HelvoryEmail, TheWholeAddressMustMatchThePattern) {
    const struct {
        const char* address;
        bool valid;
    } cases[] = {
        {"ada@example.com", true},
        {"A.d_a%1+x-y@mail-1.example.co", true},
        {"ada@example.info", true},
        {"ada@example.c", false},      // final label of one letter
        {"ada@example.museum", false}, // of five letters or more
        {"ada@example", false},        // a domain without a dot
        {"", false},
        {"ada@@example.com", false},
        {"ada example@example.com", false},
        {"ada@example.com trailing", false},
        {"ada@example.c0m", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppDelegate::NSStringIsValidEmail(c.address), c.valid) << c.address;
}

TEST_F(HelvoryAssistant, TheThreeChoicesActAsOneGroupAndOnlyTheCaseChoiceOpensTheCaseNumber) {
    Assistant& a = *assistant;
    a.fSupportCaseNumberCheckBox->click();
    EXPECT_TRUE(a.fSupportCaseNumberCheckBox->isChecked());
    EXPECT_FALSE(a.fSupportIncidentCheckBox->isChecked());
    EXPECT_FALSE(a.fDontCreateSupport->isChecked());
    EXPECT_TRUE(a.fCaseNumber->isEnabled());
    EXPECT_TRUE(a.ShouldCreateSupportIncident());
    a.fCaseNumber->setText("CASE-7");
    // Clicking the chosen one again keeps it chosen.
    a.fSupportCaseNumberCheckBox->click();
    EXPECT_TRUE(a.fSupportCaseNumberCheckBox->isChecked());
    EXPECT_EQ(a.fCaseNumber->text().toStdString(), "CASE-7");

    a.fDontCreateSupport->click();
    EXPECT_TRUE(a.fDontCreateSupport->isChecked());
    EXPECT_FALSE(a.fSupportCaseNumberCheckBox->isChecked());
    EXPECT_FALSE(a.fCaseNumber->isEnabled());
    EXPECT_TRUE(a.fCaseNumber->text().isEmpty());
    EXPECT_FALSE(a.ShouldCreateSupportIncident());

    a.fSupportIncidentCheckBox->click();
    EXPECT_TRUE(a.ShouldCreateSupportIncident());
    EXPECT_FALSE(a.fDontCreateSupport->isChecked());
    EXPECT_FALSE(a.fCaseNumber->isEnabled());
}

TEST_F(HelvoryAssistant, FormChecksStopSendingWithTheirAlertAndKeepTheWindowOpen) {
    // Nothing may be posted: the endpoint is a port nobody listens on.
    SetSupportURL("http://127.0.0.1:9/halvane");
    const struct {
        const char* email;
        QAbstractButton* Assistant::*choice;
        const char* description;
        const char* caseNumber;
        const char* alert;
    } cases[] = {
        {"", &Assistant::fDontCreateSupport, "", "", "E-mail required"},
        {"ada@example", &Assistant::fSupportIncidentCheckBox, "broken", "", "E-mail required"},
        {"ada@example.com", &Assistant::fSupportIncidentCheckBox, "", "", "Description required"},
        {"ada@example.com", &Assistant::fSupportCaseNumberCheckBox, "", "12", "Description required"},
        {"ada@example.com", &Assistant::fSupportCaseNumberCheckBox, "broken", "", "Case Number Required"},
    };
    for (const auto& c : cases) {
        Alerts().clear();
        (assistant.get()->*c.choice)->click();
        FillForm(c.email, c.description);
        assistant->fCaseNumber->setText(c.caseNumber);
        assistant->fSendButton->click();
        ASSERT_EQ(Alerts().size(), 1u) << c.alert;
        EXPECT_EQ(Alerts()[0].first, c.alert);
        EXPECT_EQ(Alerts()[0].second, c.alert);
        EXPECT_FALSE(assistant->Terminated());
        EXPECT_FALSE(assistant->fInfoGroup->isHidden()) << "nothing was gathered";
    }
    EXPECT_FALSE(fs::exists(sandbox.tmp + "/Helvory.zip"));
}

TEST_F(HelvoryAssistant, ASavedReportHoldsTheNewLogsReportsMaskedPreferencesRecentDocumentsAndTheProfile) {
    MakeUserFiles();
    const std::string zip = sandbox.dir + "/out/report.zip";
    fs::create_directories(sandbox.dir + "/out");
    std::ofstream(zip) << "an older file at the path";
    assistant->savePath = zip;
    testing::internal::CaptureStderr();
    assistant->fSaveButton->click();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Got URL: file://" + zip), std::string::npos) << log;

    ASSERT_EQ(Alerts().size(), 1u);
    EXPECT_EQ(Alerts()[0],
              std::make_pair(std::string("Report Saved"), std::string("Your report has been saved.")));
    EXPECT_TRUE(assistant->Terminated());
    double sent = 0;
    ASSERT_TRUE(AppDelegate::LastDateSent(&sent));
    EXPECT_NEAR(sent, double(time(nullptr)), 60.0);

    auto facts = Inspect(sandbox.dir, "zip " + zip);
    ASSERT_EQ(facts.count("failed"), 0u) << facts["failed"];
    EXPECT_EQ(facts["tested"], "None");
    const std::string traceEntry = fs::path(sandbox.trace).filename().string();
    std::set<std::string> expected = {"Halvane_2026-12-15.crash",
                                      "Halvane_hang.diag",
                                      "SystemInfo.spx",
                                      "net.orvelle.halvane.netwell.xml",
                                      "net.orvelle.halvane.xml",
                                      "old/moved.log",
                                      "recent.log",
                                      "show 2.hlvd",
                                      "show.hlvd",
                                      traceEntry};
    std::string joined;
    for (const std::string& e : expected)
        joined += (joined.empty() ? "" : "|") + e;
    EXPECT_EQ(facts["entries"], joined);

    // Deflated and dated with the file's modification time.
    EXPECT_EQ(facts["method:recent.log"], "8");
    char date[32];
    struct stat st;
    ASSERT_EQ(stat((sandbox.logs + "/Halvane/recent.log").c_str(), &st), 0);
    struct tm parts;
    localtime_r(&st.st_mtime, &parts);
    strftime(date, sizeof date, "%Y-%m-%d %H:%M", &parts);
    EXPECT_EQ(facts["date:recent.log"].substr(0, 16), date);
    EXPECT_EQ(facts["entry:old/moved.log"], "\"in a sub-folder\\n\"");

    // No secret leaves in clear; everything else does.
    const std::string prefs = facts["entry:net.orvelle.halvane.xml"];
    for (const char* secret : {"hunter2", "tw-secret"})
        EXPECT_EQ(prefs.find(secret), std::string::npos) << secret;
    EXPECT_NE(prefs.find("password=\\\"********\\\""), std::string::npos) << prefs;
    EXPECT_NE(prefs.find("volume=\\\"7\\\""), std::string::npos) << prefs;
    EXPECT_NE(prefs.find("user=\\\"ada\\\""), std::string::npos) << prefs;
    const std::string doc = facts["entry:show.hlvd"];
    EXPECT_EQ(doc.find("sk-live-42"), std::string::npos) << doc;
    EXPECT_EQ(doc.find("doc-pw"), std::string::npos) << doc;
    EXPECT_NE(doc.find("rtmp://live.example/app"), std::string::npos) << doc;
    EXPECT_NE(facts["entry:show 2.hlvd"].find("second"), std::string::npos);
    const std::string netwell = facts["entry:net.orvelle.halvane.netwell.xml"];
    EXPECT_EQ(netwell.find("cam-pw"), std::string::npos) << netwell;
    EXPECT_NE(netwell.find("rtsp://door"), std::string::npos) << netwell;
    EXPECT_EQ(facts["entry:" + traceEntry], "\"trace: launch finished\\n\"");

    // The profile names what could not be collected and ends with the separator.
    const std::string profile = facts["entry:SystemInfo.spx"];
    EXPECT_NE(profile.find("missing.hlvd: not present"), std::string::npos) << profile;
    EXPECT_NE(profile.find("net.orvelle.halvane.avcaptureprefs.xml: not present"), std::string::npos);
    const std::string escapedEnd = "\\n------------------------\\n\\n\\n\"";
    ASSERT_GE(profile.size(), escapedEnd.size());
    EXPECT_EQ(profile.substr(profile.size() - escapedEnd.size()), escapedEnd);
    // The temporary profile is gone.
    EXPECT_FALSE(fs::exists(assistant->TemporaryFolder() + "/SystemInfo.spx"));
}

TEST_F(HelvoryAssistant, AfterAReportOnlyFilesChangedLaterGoIntoTheNext) {
    MakeUserFiles();
    assistant->savePath = sandbox.dir + "/first.zip";
    assistant->fSaveButton->click();
    ASSERT_TRUE(assistant->Terminated());
    double sent = 0;
    ASSERT_TRUE(AppDelegate::LastDateSent(&sent));

    // Later: one log changes, one report is added, and one log is changed just before the last report.
    sandbox.Write(sandbox.logs + "/Halvane/recent.log", "changed since\n", -5);
    sandbox.Write(sandbox.logs + "/CrashReporter/Halvane_new.crash", "new crash\n", -5);
    Sandbox::SetAge(sandbox.logs + "/Halvane/old/moved.log", double(time(nullptr)) - sent + 5);
    Alerts().clear();
    Assistant next;
    next.MakeWindow();
    next.savePath = sandbox.dir + "/second.zip";
    next.fSaveButton->click();
    auto facts = Inspect(sandbox.dir, "zip " + next.savePath);
    const std::string entries = facts["entries"];
    EXPECT_NE(entries.find("recent.log"), std::string::npos) << entries;
    EXPECT_NE(entries.find("Halvane_new.crash"), std::string::npos) << entries;
    for (const char* gone : {"moved.log", "Halvane_2026-12-15.crash", "Halvane_hang.diag"})
        EXPECT_EQ(entries.find(gone), std::string::npos) << gone << " in " << entries;
}

TEST_F(HelvoryAssistant, ACancelledPanelDoesNothingAndAReportThatCannotBeWrittenIsNotCalledSaved) {
    assistant->fSaveButton->click();
    EXPECT_TRUE(Alerts().empty());
    EXPECT_FALSE(assistant->Terminated());

    assistant->savePath = sandbox.dir + "/no/such/folder/report.zip";
    testing::internal::CaptureStderr();
    assistant->fSaveButton->click();
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_EQ(Alerts().size(), 1u);
    EXPECT_EQ(Alerts()[0].first, "Error while saving report");
    EXPECT_EQ(Alerts()[0].second, "Error while saving report");
    EXPECT_NE(log.find("failed because"), std::string::npos) << log;
    EXPECT_FALSE(assistant->Terminated());
    EXPECT_FALSE(AppDelegate::LastDateSent(nullptr));
    // The program stays open with its form back.
    EXPECT_FALSE(assistant->fInfoGroup->isHidden());
}

TEST_F(HelvoryAssistant, SendingPostsTheFormAndTheReportAsMultipartAndQuits) {
    helvorytest::ReportServer server(sandbox.dir + "/server");
    ASSERT_TRUE(server.Started());
    SetSupportURL(server.URL("/halvane"));
    MakeUserFiles();
    // Nobody else's link decides where the report is written.
    const std::string victim = sandbox.dir + "/victim.txt";
    std::ofstream(victim) << "keep me";
    symlink(victim.c_str(), (sandbox.tmp + "/Helvory.zip").c_str());
    symlink(victim.c_str(), (sandbox.tmp + "/SystemInfo.spx").c_str());

    assistant->fSupportCaseNumberCheckBox->click();
    FillForm("ada@example.com", "The picture freezes.\nThen \"it\" stops; über.");
    assistant->fCaseNumber->setText("HV-1234");
    assistant->fSendButton->click();

    ASSERT_EQ(Alerts().size(), 1u);
    EXPECT_EQ(Alerts()[0],
              std::make_pair(std::string("Report Sent"), std::string("Your report has been sent.")));
    EXPECT_TRUE(assistant->Terminated());
    EXPECT_TRUE(AppDelegate::LastDateSent(nullptr));
    EXPECT_EQ(Sandbox::Read(victim), "keep me");

    auto facts = Inspect(sandbox.dir, "post " + server.Folder());
    ASSERT_EQ(facts.count("failed"), 0u) << facts["failed"];
    EXPECT_EQ(facts["path"], "/halvane");
    EXPECT_EQ(facts["user-agent"], "Helvory");
    EXPECT_EQ(facts["content-type"].rfind("multipart/form-data; boundary=", 0), 0u) << facts["content-type"];
    EXPECT_EQ(facts["multipart"], "True defects=0");
    EXPECT_EQ(
        facts["fields"],
        "should_create_support_incident,email,first_name,last_name,company,product,support_case,description,"
        "platform");
    EXPECT_EQ(facts["field:should_create_support_incident"], "\"true\"");
    EXPECT_EQ(facts["field:email"], "\"ada@example.com\"");
    EXPECT_EQ(facts["field:first_name"], "\"Ada\"");
    EXPECT_EQ(facts["field:last_name"], "\"Quill\"");
    EXPECT_EQ(facts["field:company"], "\"Quill & Sons\"");
    EXPECT_EQ(facts["field:product"], "\"Halvane v6.0.1\"");
    EXPECT_EQ(facts["field:support_case"], "\"HV-1234\"");
    EXPECT_EQ(facts["field:description"], "\"The picture freezes.\\nThen \\\"it\\\" stops; \\u00fcber.\"");
    EXPECT_EQ(facts["field:platform"], "\"mac\"");
    EXPECT_EQ(facts["file:name"], "file");
    EXPECT_EQ(facts["file:filename"], "Helvory.zip");
    EXPECT_EQ(facts["file:type"], "application/zip");
    EXPECT_EQ(facts["file:tested"], "None");
    EXPECT_NE(facts["file:entries"].find("SystemInfo.spx"), std::string::npos) << facts["file:entries"];
    EXPECT_NE(facts["file:entries"].find("recent.log"), std::string::npos);
}

TEST_F(HelvoryAssistant, AnyReplyButTheExactSuccessAndAnUnreachableServerEndInTheSendingError) {
    helvorytest::ReportServer server(sandbox.dir + "/server");
    ASSERT_TRUE(server.Started());
    const struct {
        std::string url;
        const char* reason;
    } cases[] = {
        {server.URL("/blank"), "Invalid response from server"},
        {server.URL("/error"), "Invalid response from server"},
        {"http://127.0.0.1:9/halvane", "Cannot form connection"},
    };
    for (const auto& c : cases) {
        SetSupportURL(c.url);
        Alerts().clear();
        Assistant a;
        a.MakeWindow();
        a.fDontCreateSupport->click();
        a.fEmailAddress->setText("ada@example.com");
        testing::internal::CaptureStderr();
        a.fSendButton->click();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find(std::string("failed because ") + c.reason), std::string::npos) << c.url << "\n"
                                                                                          << log;
        ASSERT_EQ(Alerts().size(), 1u) << c.url;
        EXPECT_EQ(Alerts()[0], std::make_pair(std::string("Error while sending report"),
                                              std::string("Please check internet connection")));
        EXPECT_TRUE(a.Terminated());
        EXPECT_FALSE(AppDelegate::LastDateSent(nullptr));
        // The report stays in the assistant's temporary folder.
        EXPECT_TRUE(fs::is_regular_file(a.TemporaryFolder() + "/Helvory.zip")) << c.url;
        fs::remove(a.TemporaryFolder() + "/Helvory.zip");
    }
}

TEST_F(HelvoryAssistant, AFileThatCannotBeReadIsLeftOutOfThePostAndTheFormStillGoes) {
    helvorytest::ReportServer server(sandbox.dir + "/server");
    ASSERT_TRUE(server.Started());
    assistant->PostFile(server.URL("/halvane"), sandbox.dir + "/absent.zip", "file", "application/zip",
                        {{"email", "ada@example.com"}, {"platform", "mac"}});
    auto facts = Inspect(sandbox.dir, "post " + server.Folder());
    EXPECT_EQ(facts["fields"], "email,platform");
    EXPECT_EQ(facts.count("file:name"), 0u);
    EXPECT_EQ(facts["multipart"], "True defects=0");
}

TEST_F(HelvoryAssistant, ResettingDeletesThePreferenceFilesUnlessTheMainApplicationRuns) {
    const std::string files[] = {assistant->HalvanePreferencesFile(), assistant->NetwellPreferencesFile(),
                                 assistant->AVCapturePreferencesFile()};
    for (const std::string& f : files)
        sandbox.Write(f, "<preferences/>");
    // A process of this user running a program named as the main application.
    const std::string fake = sandbox.dir + "/Halvane";
    fs::copy_file("/bin/sleep", fake);
    pid_t running = halvane_test::SpawnQuiet({fake, "600"});
    ASSERT_GT(running, 0);
    bool seen = false;
    for (int i = 0; i < 500 && !seen; ++i) {
        seen = Sandbox::Read("/proc/" + std::to_string(running) + "/comm") == "Halvane\n";
        if (!seen) usleep(10000);
    }
    ASSERT_TRUE(seen);
    assistant->fResetButton->click();
    halvane_test::StopChild(running);
    ASSERT_EQ(Alerts().size(), 1u);
    EXPECT_EQ(Alerts()[0], std::make_pair(std::string("Halvane Open"),
                                          std::string("Halvane must be closed to reset the preferences.")));
    EXPECT_FALSE(assistant->Terminated());
    for (const std::string& f : files)
        EXPECT_TRUE(fs::exists(f)) << f;

    // Other users' copies of the program on this machine are none of our business: the answer is given.
    Alerts().clear();
    assistant->running = 0;
    assistant->fResetButton->click();
    ASSERT_EQ(Alerts().size(), 1u);
    EXPECT_EQ(Alerts()[0], std::make_pair(std::string("Preferences Reset"),
                                          std::string("The preferences have been reset.")));
    EXPECT_TRUE(assistant->Terminated());
    for (const std::string& f : files)
        EXPECT_FALSE(fs::exists(f)) << f;
}

TEST_F(HelvoryAssistant, AFailedDeletionStopsTheResetKeepsWhatWasDeletedAndQuits) {
    assistant->running = 0;
    sandbox.Write(assistant->HalvanePreferencesFile(), "<preferences/>");
    // A folder with something in it cannot be removed as a file.
    sandbox.Write(assistant->NetwellPreferencesFile() + "/inside", "x");
    sandbox.Write(assistant->AVCapturePreferencesFile(), "<preferences/>");
    testing::internal::CaptureStderr();
    assistant->fResetButton->click();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("failed to remove halvane preference because"), std::string::npos) << log;
    ASSERT_EQ(Alerts().size(), 1u);
    EXPECT_EQ(Alerts()[0], std::make_pair(std::string("Cannot reset preference"),
                                          std::string("Please check file permissions")));
    EXPECT_TRUE(assistant->Terminated());
    EXPECT_FALSE(fs::exists(assistant->HalvanePreferencesFile()));
    EXPECT_TRUE(fs::exists(assistant->NetwellPreferencesFile()));
    EXPECT_TRUE(fs::exists(assistant->AVCapturePreferencesFile()));
}

TEST_F(HelvoryAssistant, TheProfileHoldsEveryLineOfItsToolsOnceAndNamesWhatItCouldNotCollect) {
    // Tools of the test's own on the search path; lspci and journalctl are absent.
    const std::string bin = sandbox.dir + "/bin";
    const std::string longLine(600, 'x');
    sandbox.Write(bin + "/lscpu", "#!/bin/sh\necho 'Architecture: x86_64'\necho '" + longLine +
                                      "'\necho 'Model name: Test CPU'\n");
    chmod((bin + "/lscpu").c_str(), 0755);
    const std::string savedPath = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", bin.c_str(), 1);
    const std::string profile = sandbox.dir + "/SystemInfo.spx";
    assistant->GatherSystemInfo(profile);
    setenv("PATH", savedPath.c_str(), 1);

    const std::string text = Sandbox::Read(profile);
    auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("Architecture: x86_64\n"), 1u);
    EXPECT_EQ(count(longLine + "\n"), 1u);
    EXPECT_EQ(count("Model name: Test CPU\n"), 1u);
    EXPECT_EQ(count("NOT COLLECTED: lspci: the command could not be started"), 1u) << text;
    EXPECT_EQ(count("NOT COLLECTED: journalctl: the command could not be started"), 1u);
    EXPECT_NE(text.find("MemTotal:"), std::string::npos);
    ASSERT_GE(text.size(), strlen(kSeparator));
    EXPECT_EQ(text.substr(text.size() - strlen(kSeparator)), kSeparator);
}

TEST_F(HelvoryAssistant, ALogIsNewOnlyWhenItChangedAfterTheDate) {
    const std::string log = sandbox.dir + "/a.log";
    sandbox.Write(log, "x", 100);
    const double now = double(time(nullptr));
    EXPECT_TRUE(assistant->IsNewLog(log, now - 200));
    EXPECT_FALSE(assistant->IsNewLog(log, now - 100)); // the same moment is not earlier
    EXPECT_FALSE(assistant->IsNewLog(log, now));
    EXPECT_FALSE(assistant->IsNewLog(sandbox.dir + "/none.log", 0));
}

TEST_F(HelvoryAssistant, ClosingTheWindowQuits) {
    assistant->window->show();
    assistant->window->close();
    EXPECT_TRUE(assistant->Terminated());
}

} // namespace
