#pragma once

#include "appkit/akApplication.h"

#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

class HelvoryZip;
class QAbstractButton;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QWidget;

// A failure inside the assistant's actions: a name and the reason shown or logged.
class HelvoryException : public std::runtime_error {
public:
    HelvoryException(const char* name, const char* reason) : std::runtime_error(reason), fName(name) {}
    const std::string& Name() const { return fName; }

private:
    std::string fName;
};

// Writes one log line ("Helvory[pid]: ...") to the standard error.
void HelvoryLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The support assistant's controller: owns the window and its controls, gathers
// the main application's logs, reports, preference files, recent documents and
// a system profile into a zip report, and saves it or posts it to the support
// endpoint; it also resets the main application's preference files. Every call
// on the main thread.
class AppDelegate : public akApplicationDelegate {
public:
    AppDelegate();
    ~AppDelegate() override;
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // Makes the window and shows it.
    void ApplicationDidFinishLaunching() override;
    void MakeWindow();
    // Closing the window quits the program.
    bool applicationShouldTerminateAfterLastWindowClosed() const { return true; }

    // Window actions.
    void supportCaseRadioClicked(QAbstractButton* sender);
    void saveReport();
    void sendReport();
    void resetPreferences();

    static bool NSStringIsValidEmail(const std::string& address);
    bool ShouldCreateSupportIncident() const;
    static const char* HalvaneAppName() { return "Halvane"; }
    const std::string& HalvanePreferencesFile() const { return fMainPrefs; }
    const std::string& NetwellPreferencesFile() const { return fNetwellPrefs; }
    const std::string& AVCapturePreferencesFile() const { return fCapturePrefs; }
    const std::string& LogFolder() const { return fLogFolder; }
    const std::string& CrashReportFolder() const { return fCrashFolder; }
    const std::string& DiagnosticReportFolder() const { return fDiagnosticFolder; }
    const std::string& TraceLogFile() const { return fTraceLog; }

    // Whether the file changed after the date (seconds since 1970).
    bool IsNewLog(const std::string& path, double date) const;
    // The system profile: every fact source, what could not be collected, then
    // the closing separator.
    void GatherSystemInfo(const std::string& path);
    void DeletePreferenceFile(const std::string& path);
    // Builds the zip report at the path; false when the zip file could not be
    // made or finished.
    bool GenerateReport(const std::string& path);
    void PostReport(const std::string& path);
    typedef std::vector<std::pair<std::string, std::string>> Values;
    void PostFile(const std::string& url, const std::string& path, const std::string& name,
                  const std::string& type, const Values& values);

    // The report's sources that could not be collected, with the reason, from
    // the last report built.
    const std::vector<std::string>& NotCollected() const { return fNotCollected; }
    // The folder of the assistant's own temporary files (made on first use,
    // readable by this user alone); "" when it cannot be made.
    const std::string& TemporaryFolder();
    // The support endpoint: the setting "SupportURL", else the built-in address.
    std::string SupportURL() const;
    static constexpr const char* kDefaultSupportURL = "https://support.quorrix.com/halvane";
    static constexpr const char* kProduct = "Halvane v6.0.1";

    // The assistant's own settings (its defaults domain).
    static std::string DefaultsFile();
    // "LastDateSent" in seconds since 1970; false when none is stored.
    static bool LastDateSent(double* date);
    static void SetLastDateSent(double date);

    bool Terminated() const { return fTerminated; }

    // Outlets.
    QAbstractButton* fSendButton = nullptr;
    QAbstractButton* fSupportIncidentCheckBox = nullptr;
    QAbstractButton* fSupportCaseNumberCheckBox = nullptr;
    QAbstractButton* fDontCreateSupport = nullptr;
    QLineEdit* fEmailAddress = nullptr;
    QLineEdit* fFirstName = nullptr;
    QLineEdit* fLastName = nullptr;
    QLineEdit* fCompany = nullptr;
    QLineEdit* fCaseNumber = nullptr;
    QPlainTextEdit* fDescription = nullptr;
    QGroupBox* fInfoGroup = nullptr;
    QWidget* window = nullptr;
    QLabel* fStatus = nullptr;
    QProgressBar* fProgressBar = nullptr;
    QAbstractButton* fSaveButton = nullptr;
    QAbstractButton* fResetButton = nullptr;

protected:
    // Where the platform answers (tests answer in their place): the save
    // panel (true and the path when confirmed), whether the main application
    // runs for this user, and ending the program.
    virtual bool RunSavePanel(std::string& path);
    virtual bool IsHalvaneRunning();
    virtual void Terminate();

private:
    void add_file(HelvoryZip& zip, const std::string& file, const std::string& entry);
    void add_xml_file(HelvoryZip& zip, const std::string& file, const std::string& entry);
    void add_folder(HelvoryZip& zip, const std::string& folder, double since, bool onlyOurs);
    std::string unique_entry(const std::string& entry);
    void not_collected(const std::string& what, const std::string& why);
    void show_gathering();
    void redraw();

    std::string fLogFolder;
    std::string fCrashFolder;
    std::string fDiagnosticFolder;
    std::string fMainPrefs;
    std::string fNetwellPrefs;
    std::string fCapturePrefs;
    std::string fTraceLog;
    std::string fTemporary;
    std::set<std::string> fEntries;
    std::vector<std::string> fNotCollected;
    bool fTerminated = false;
};

// The program: the application object, this controller as its delegate, and
// the main loop until the program quits. The exit status.
int HelvoryApplicationMain(int argc, char** argv);
