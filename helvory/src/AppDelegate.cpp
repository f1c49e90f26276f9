#include "AppDelegate.h"

#include "HelvoryXMLFile.h"
#include "HelvoryZip.h"

#include "appkit/akAlert.h"
#include "appkit/akFolders.h"
#include "appkit/akPanels.h"
#include "cHttpSession.h"
#include "system/SysMachine.h"
#include "zBuffer.h"
#include "zFileStream.h"
#include "zIDGenerator.h"
#include "zRecord.h"
#include "zString.h"

#include <QApplication>
#include <glib-unix.h>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QVBoxLayout>

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace fs = std::filesystem;

void HelvoryLog(const char* format, ...) {
    std::fprintf(stderr, "Helvory[%d]: ", int(getpid()));
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

namespace {

const char kSeparator[] = "\n------------------------\n\n\n";
// Logs and reports older than this are left out when no report was sent before.
constexpr double kFirstReportSpan = 864000.0;

double now_1970() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

std::string last_component(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const size_t slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

bool is_regular(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Why a file that should be there could not be read.
std::string read_failure(const std::string& path) {
    if (!exists(path)) return "not present";
    if (!is_regular(path)) return "not a file";
    if (access(path.c_str(), R_OK) != 0) return std::strerror(errno);
    return "could not be read";
}

void alert(const char* title, const char* message, bool informational) {
    akAlert a;
    a.SetMessageText(title);
    a.SetInformativeText(message);
    if (informational) a.SetStyle(akAlert::kInformational);
    a.AddButton("OK");
    a.RunModal();
}

std::string text_of(const QString& s) {
    const QByteArray bytes = s.toUtf8();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

// The system profile's parts. A part that cannot be collected says so and why.
void heading(FILE* out, const char* title) {
    std::fprintf(out, "%s\n------------------------\n", title);
}

void command_part(FILE* out, std::vector<const char*> argv) {
    argv.push_back(nullptr);
    const int status = hsys::RunCommandLines(argv.data(), [out](const char* line) {
        // In pieces of at most 254 characters, as the lines come.
        for (size_t left = std::strlen(line); left > 0;) {
            const size_t piece = left > 254 ? 254 : left;
            std::fwrite(line, 1, piece, out);
            line += piece;
            left -= piece;
        }
        std::fputc('\n', out);
    });
    if (status < 0)
        std::fprintf(out, "NOT COLLECTED: %s: the command could not be started\n", argv[0]);
    else if (status != 0)
        std::fprintf(out, "NOT COMPLETE: %s ended with status %d\n", argv[0], status);
}

void file_part(FILE* out, const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(out, "NOT COLLECTED: %s: %s\n", path, std::strerror(errno));
        return;
    }
    std::string line;
    while (std::getline(in, line))
        std::fprintf(out, "%s\n", line.c_str());
}

std::string first_line(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// One line per entry of a device folder, from the named attribute files of each entry.
void device_part(FILE* out, const char* folder, const std::vector<const char*>& attributes) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        std::fprintf(out, "NOT COLLECTED: %s: %s\n", folder, ec.message().c_str());
        return;
    }
    std::vector<std::string> lines;
    for (const fs::directory_entry& entry : it) {
        std::string line = entry.path().filename().string();
        bool any = false;
        for (const char* attribute : attributes) {
            const std::string value = first_line(entry.path().string() + "/" + attribute);
            if (value.empty()) continue;
            line += std::string(" ") + attribute + "=" + value;
            any = true;
        }
        if (any) lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    for (const std::string& line : lines)
        std::fprintf(out, "%s\n", line.c_str());
}

// Whether a process of this user runs the named program.
bool process_running(const char* name) {
    DIR* dir = opendir("/proc");
    if (!dir) return false;
    const uid_t me = getuid();
    bool found = false;
    while (dirent* e = readdir(dir)) {
        char* end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        if (!end || *end || pid <= 0 || pid == long(getpid())) continue;
        const std::string base = std::string("/proc/") + e->d_name;
        struct stat st;
        if (stat(base.c_str(), &st) != 0 || st.st_uid != me) continue;
        // The kernel keeps 15 bytes of the name.
        if (first_line(base + "/comm") == std::string(name).substr(0, 15)) {
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}

// The window: closing it is the delegate's business.
class HelvoryWindow : public QWidget {
public:
    std::function<void()> closed;

protected:
    void closeEvent(QCloseEvent* event) override {
        event->accept();
        if (closed) closed();
    }
};

} // namespace

AppDelegate::AppDelegate() {
    const std::string logs = akFolders::Find(akFolders::kLogs, akFolders::kUserDomain);
    const std::string prefs = akFolders::Find(akFolders::kPreferences, akFolders::kUserDomain);
    fLogFolder = logs + "/" + HalvaneAppName();
    fCrashFolder = logs + "/CrashReporter";
    fDiagnosticFolder = logs + "/DiagnosticReports";
    fMainPrefs = prefs + "/net.orvelle.halvane.xml";
    fNetwellPrefs = prefs + "/net.orvelle.halvane.netwell.xml";
    fCapturePrefs = prefs + "/net.orvelle.halvane.avcaptureprefs.xml";
    // Where the main application keeps its trace log (a run that keeps its log apart names it).
    zString temporary;
    zFileStream::GetTemporaryDirectory(temporary);
    const char* traceName = std::getenv("HALVANE_TRACE_LOG_NAME");
    fTraceLog =
        std::string(temporary.Str()) + (traceName && *traceName ? traceName : "halvane_trace_log.txt");
}

AppDelegate::~AppDelegate() {
    delete window;
    // The folder goes when nothing was left in it (a report that could not be sent stays).
    if (!fTemporary.empty()) rmdir(fTemporary.c_str());
}

void AppDelegate::ApplicationDidFinishLaunching() {
    MakeWindow();
    window->show();
    window->raise();
    HelvoryLog("ready; reports are sent to %s", SupportURL().c_str());
}

void AppDelegate::MakeWindow() {
    if (window) return;
    HelvoryWindow* w = new HelvoryWindow;
    w->closed = [this] {
        if (applicationShouldTerminateAfterLastWindowClosed()) Terminate();
    };
    window = w;
    window->setWindowTitle("Helvory");

    fInfoGroup = new QGroupBox("Support request", window);
    auto* form = new QFormLayout;
    fEmailAddress = new QLineEdit;
    fFirstName = new QLineEdit;
    fLastName = new QLineEdit;
    fCompany = new QLineEdit;
    form->addRow("E-mail address:", fEmailAddress);
    form->addRow("First name:", fFirstName);
    form->addRow("Last name:", fLastName);
    form->addRow("Company:", fCompany);

    auto make_choice = [this](const char* title) {
        auto* b = new QRadioButton(title);
        // The three choices are one group through supportCaseRadioClicked.
        b->setAutoExclusive(false);
        QObject::connect(b, &QAbstractButton::clicked, b, [this, b] { supportCaseRadioClicked(b); });
        return b;
    };
    fSupportIncidentCheckBox = make_choice("Create a support incident");
    fSupportCaseNumberCheckBox = make_choice("This report belongs to support case:");
    fDontCreateSupport = make_choice("Do not create a support incident");
    fCaseNumber = new QLineEdit;
    fSupportIncidentCheckBox->setChecked(true);
    fCaseNumber->setEnabled(false);
    auto* caseRow = new QHBoxLayout;
    caseRow->addWidget(fSupportCaseNumberCheckBox);
    caseRow->addWidget(fCaseNumber);
    fDescription = new QPlainTextEdit;

    auto* buttons = new QHBoxLayout;
    fResetButton = new QPushButton("Reset Preferences");
    fSaveButton = new QPushButton("Save Report...");
    fSendButton = new QPushButton("Send Report");
    buttons->addWidget(fResetButton);
    buttons->addStretch();
    buttons->addWidget(fSaveButton);
    buttons->addWidget(fSendButton);
    QObject::connect(fResetButton, &QAbstractButton::clicked, fResetButton, [this] { resetPreferences(); });
    QObject::connect(fSaveButton, &QAbstractButton::clicked, fSaveButton, [this] { saveReport(); });
    QObject::connect(fSendButton, &QAbstractButton::clicked, fSendButton, [this] { sendReport(); });

    auto* group = new QVBoxLayout(fInfoGroup);
    group->addLayout(form);
    group->addWidget(fSupportIncidentCheckBox);
    group->addLayout(caseRow);
    group->addWidget(fDontCreateSupport);
    group->addWidget(new QLabel("Description of the problem:"));
    group->addWidget(fDescription);
    group->addLayout(buttons);

    fStatus = new QLabel(window);
    fProgressBar = new QProgressBar(window);
    fStatus->hide();
    fProgressBar->hide();
    auto* top = new QVBoxLayout(window);
    top->addWidget(fInfoGroup);
    top->addWidget(fStatus);
    top->addWidget(fProgressBar);
    window->resize(480, 560);
}

void AppDelegate::supportCaseRadioClicked(QAbstractButton* sender) {
    if (!sender) return;
    for (QAbstractButton* b : {fSupportIncidentCheckBox, fSupportCaseNumberCheckBox, fDontCreateSupport})
        if (b && b != sender) b->setChecked(false);
    sender->setChecked(true);
    if (!fCaseNumber) return;
    if (sender == fSupportCaseNumberCheckBox) {
        fCaseNumber->setEnabled(true);
    } else {
        fCaseNumber->clear();
        fCaseNumber->setEnabled(false);
    }
}

bool AppDelegate::NSStringIsValidEmail(const std::string& address) {
    if (address.empty()) return false;
    static const std::regex pattern("[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,4}");
    return std::regex_match(address, pattern);
}

bool AppDelegate::ShouldCreateSupportIncident() const {
    return (fSupportIncidentCheckBox && fSupportIncidentCheckBox->isChecked()) ||
           (fSupportCaseNumberCheckBox && fSupportCaseNumberCheckBox->isChecked());
}

bool AppDelegate::IsNewLog(const std::string& path, double date) const {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    const double modified = double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9;
    return date < modified;
}

std::string AppDelegate::DefaultsFile() {
    return akFolders::Find(akFolders::kPreferences, akFolders::kUserDomain) + "/net.orvelle.helvory.conf";
}

bool AppDelegate::LastDateSent(double* date) {
    QSettings settings(QString::fromStdString(DefaultsFile()), QSettings::IniFormat);
    const QVariant value = settings.value("LastDateSent");
    bool ok = false;
    const double stored = value.toDouble(&ok);
    if (!value.isValid() || !ok) return false;
    if (date) *date = stored;
    return true;
}

void AppDelegate::SetLastDateSent(double date) {
    QSettings settings(QString::fromStdString(DefaultsFile()), QSettings::IniFormat);
    settings.setValue("LastDateSent", QString::number(date, 'f', 6));
    settings.sync();
}

std::string AppDelegate::SupportURL() const {
    QSettings settings(QString::fromStdString(DefaultsFile()), QSettings::IniFormat);
    const std::string url = text_of(settings.value("SupportURL").toString());
    return url.empty() ? kDefaultSupportURL : url;
}

const std::string& AppDelegate::TemporaryFolder() {
    struct stat st;
    if (!fTemporary.empty() && stat(fTemporary.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return fTemporary;
    // A folder of our own (mode 0700, a name nobody can guess), so no one else
    // can put a link where the report or the profile is written.
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && base[0] == '/' ? base : "/tmp") + "/Helvory-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fTemporary = mkdtemp(name.data()) ? std::string(name.data()) : std::string();
    return fTemporary;
}

void AppDelegate::not_collected(const std::string& what, const std::string& why) {
    fNotCollected.push_back(what + ": " + why);
}

std::string AppDelegate::unique_entry(const std::string& entry) {
    if (!fEntries.count(entry)) return entry;
    // A second file of the same name keeps the first one's entry intact.
    const size_t slash = entry.rfind('/');
    const size_t dot = entry.rfind('.');
    const bool hasExtension =
        dot != std::string::npos && dot > 0 && (slash == std::string::npos || dot > slash + 1);
    const std::string stem = hasExtension ? entry.substr(0, dot) : entry;
    const std::string extension = hasExtension ? entry.substr(dot) : std::string();
    for (int n = 2;; ++n) {
        std::string candidate = stem + " " + std::to_string(n) + extension;
        if (!fEntries.count(candidate)) return candidate;
    }
}

void AppDelegate::add_file(HelvoryZip& zip, const std::string& file, const std::string& entry) {
    const std::string name = unique_entry(entry);
    if (zip.AddFile(file, name))
        fEntries.insert(name);
    else
        not_collected(file, read_failure(file));
}

void AppDelegate::add_xml_file(HelvoryZip& zip, const std::string& file, const std::string& entry) {
    // Preference files and documents may hold passwords and keys of services:
    // they go into the report with those masked, never as they stand.
    HelvoryXMLFile xml;
    if (!is_regular(file) || !xml.Load(file)) {
        not_collected(file, is_regular(file) ? xml.Error() : read_failure(file));
        return;
    }
    const std::string text = xml.ScrubbedText();
    struct stat st;
    const time_t modified = stat(file.c_str(), &st) == 0 ? st.st_mtime : time(nullptr);
    const std::string name = unique_entry(entry);
    if (zip.AddData(name, text.data(), text.size(), modified))
        fEntries.insert(name);
    else
        not_collected(file, "could not be written to the report");
}

void AppDelegate::add_folder(HelvoryZip& zip, const std::string& folder, double since, bool onlyOurs) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        not_collected(folder, read_failure(folder));
        return;
    }
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    if (ec) {
        not_collected(folder, ec.message());
        return;
    }
    std::vector<std::pair<std::string, std::string>> files;
    for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        if (ec) {
            not_collected(folder, ec.message());
            break;
        }
        const std::string relative = it->path().lexically_relative(folder).string();
        if (relative.empty() || relative[0] == '.') {
            if (it->is_directory(ec)) it.disable_recursion_pending();
            continue;
        }
        if (onlyOurs && relative.compare(0, std::strlen(HalvaneAppName()), HalvaneAppName()) != 0) continue;
        // Plain files only: a link could lead anywhere.
        if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
        if (!IsNewLog(it->path().string(), since)) continue;
        files.emplace_back(it->path().string(), relative);
    }
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    for (const auto& [file, relative] : files)
        add_file(zip, file, relative);
}

void AppDelegate::redraw() {
    if (window) window->repaint();
}

void AppDelegate::show_gathering() {
    if (!window) return;
    fProgressBar->setRange(0, 0);
    fProgressBar->show();
    fInfoGroup->hide();
    fStatus->setText("Gathering Support Information...");
    fStatus->show();
    redraw();
}

bool AppDelegate::GenerateReport(const std::string& path) {
    fNotCollected.clear();
    fEntries.clear();
    double since = 0;
    if (!LastDateSent(&since)) since = now_1970() - kFirstReportSpan;
    show_gathering();

    HelvoryZip zip;
    if (!zip.Create(path)) {
        HelvoryLog("cannot create the report %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    add_folder(zip, fLogFolder, since, false);
    add_folder(zip, fCrashFolder, since, true);
    add_folder(zip, fDiagnosticFolder, since, true);

    if (exists(fMainPrefs)) {
        HelvoryXMLFile prefs;
        if (prefs.Load(fMainPrefs)) {
            for (const std::string& recent : prefs.Select("descendant::mru_file/@path")) {
                if (is_regular(recent))
                    add_xml_file(zip, recent, last_component(recent));
                else
                    not_collected(recent, read_failure(recent));
            }
        }
        add_xml_file(zip, fMainPrefs, last_component(fMainPrefs));
    } else {
        not_collected(fMainPrefs, "not present");
    }
    for (const std::string& file : {fNetwellPrefs, fCapturePrefs}) {
        if (exists(file))
            add_xml_file(zip, file, last_component(file));
        else
            not_collected(file, "not present");
    }
    if (exists(fTraceLog))
        add_file(zip, fTraceLog, last_component(fTraceLog));
    else
        not_collected(fTraceLog, "not present");

    const std::string& temporary = TemporaryFolder();
    if (temporary.empty()) {
        not_collected("SystemInfo.spx", "no temporary folder could be made");
    } else {
        const std::string profile = temporary + "/SystemInfo.spx";
        GatherSystemInfo(profile);
        add_file(zip, profile, "SystemInfo.spx");
        std::remove(profile.c_str());
    }
    return zip.Close();
}

void AppDelegate::GatherSystemInfo(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    FILE* out = fdopen(fd, "w");
    if (!out) {
        close(fd);
        return;
    }
    heading(out, "SOFTWARE");
    struct utsname names;
    if (uname(&names) == 0)
        std::fprintf(out, "%s %s %s %s %s\n", names.sysname, names.nodename, names.release, names.version,
                     names.machine);
    else
        std::fprintf(out, "NOT COLLECTED: uname: %s\n", std::strerror(errno));
    file_part(out, "/etc/os-release");
    std::fputc('\n', out);

    heading(out, "PROCESSOR");
    command_part(out, {"lscpu"});
    std::fputc('\n', out);

    heading(out, "MEMORY");
    file_part(out, "/proc/meminfo");
    std::fputc('\n', out);

    heading(out, "PCI DEVICES");
    command_part(out, {"lspci", "-nnk"});
    std::fputc('\n', out);

    heading(out, "DISPLAYS");
    device_part(out, "/sys/class/drm", {"status", "enabled"});
    std::fputc('\n', out);

    heading(out, "NETWORK");
    device_part(out, "/sys/class/net", {"address", "operstate", "mtu"});
    std::fputc('\n', out);

    heading(out, "USB");
    device_part(out, "/sys/bus/usb/devices", {"manufacturer", "product", "idVendor", "idProduct"});
    std::fputc('\n', out);

    heading(out, "HALVANE SYSTEM LOG");
    command_part(out, {"journalctl", "--no-pager", "--quiet", "--lines=2000", "_COMM=Halvane"});
    std::fputc('\n', out);

    heading(out, "REPORT FILES NOT COLLECTED");
    for (const std::string& line : fNotCollected)
        std::fprintf(out, "%s\n", line.c_str());
    if (fNotCollected.empty()) std::fputs("none\n", out);

    std::fputs(kSeparator, out);
    std::fclose(out);
}

void AppDelegate::DeletePreferenceFile(const std::string& path) {
    if (!exists(path)) return;
    if (std::remove(path.c_str()) != 0) {
        HelvoryLog("failed to remove halvane preference because %s", std::strerror(errno));
        throw HelvoryException("Cannot reset preference", "Please check file permissions");
    }
}

void AppDelegate::PostReport(const std::string& path) {
    redraw();
    const Values values = {
        {"should_create_support_incident", ShouldCreateSupportIncident() ? "true" : "false"},
        {"email", fEmailAddress ? text_of(fEmailAddress->text()) : std::string()},
        {"first_name", fFirstName ? text_of(fFirstName->text()) : std::string()},
        {"last_name", fLastName ? text_of(fLastName->text()) : std::string()},
        {"company", fCompany ? text_of(fCompany->text()) : std::string()},
        {"product", kProduct},
        {"support_case", fCaseNumber ? text_of(fCaseNumber->text()) : std::string()},
        {"description", fDescription ? text_of(fDescription->toPlainText()) : std::string()},
        {"platform", "mac"},
    };
    PostFile(SupportURL(), path, "file", "application/zip", values);
}

void AppDelegate::PostFile(const std::string& url, const std::string& path, const std::string& name,
                           const std::string& type, const Values& values) {
    zString uuid;
    zIDGenerator::GenerateUUID(uuid);
    const std::string boundary = uuid.Str();
    std::string body;
    for (const auto& [field, value] : values) {
        body += "--" + boundary + "\r\n";
        body += "Content-Disposition: form-data; name=\"" + field + "\"\r\n\r\n";
        body += value + "\r\n";
    }
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    if (file && is_regular(path) && (bytes << file.rdbuf(), !file.bad())) {
        body += "--" + boundary + "\r\n";
        body += "Content-Disposition: form-data; name=\"" + name + "\"; filename=\"" + last_component(path) +
                "\"\r\n";
        body += "Content-Type: " + type + "\r\n\r\n";
        body += bytes.str();
        body += "\r\n";
    }
    body += "--" + boundary + "--\r\n";
    if (body.size() > size_t(INT_MAX)) throw HelvoryException("SendMessageFailed", "Cannot form connection");

    std::unique_ptr<cHttpSession> session(cHttpSession::Factory());
    if (!session) throw HelvoryException("SendMessageFailed", "Cannot form connection");
    session->Configure(cHttpSession::kPost, url.c_str(), 3600.0);
    zRecord headers;
    headers.SetCString("Content-Type", ("multipart/form-data; boundary=" + boundary).c_str());
    headers.SetCString("User-Agent", "Helvory");
    zBuffer response;
    if (session->Request_Begin(&response, &headers, body.data(), int(body.size())) != 0)
        throw HelvoryException("SendMessageFailed", "Cannot form connection");
    session->Request_BlockUntilComplete();
    unsigned status = 0;
    session->Response_StatusCode(&status);
    const unsigned length = session->Request_ContentBytesRead();
    const std::string reply = response.GetData() && length <= response.GetSize()
                                  ? std::string(reinterpret_cast<const char*>(response.GetData()), length)
                                  : std::string();
    session->Request_End();
    // No answer at all: the server was never reached.
    if (status == 0) throw HelvoryException("SendMessageFailed", "Cannot form connection");
    if (reply != "{\"Success\":true}") {
        HelvoryLog("%s", reply.c_str());
        throw HelvoryException("SendMessageFailed", "Invalid response from server");
    }
}

bool AppDelegate::RunSavePanel(std::string& path) {
    akFilePanel panel(akFilePanel::kSave);
    panel.SetAllowedExtensions({"zip"});
    panel.Dialog()->setDefaultSuffix("zip");
    panel.SetNameFieldValue("Helvory.zip");
    std::vector<std::string> paths;
    if (panel.RunModal(paths) != akFilePanel::kOK || paths.empty()) return false;
    path = paths.front();
    // Only zip files: another extension gets ".zip" after it.
    if (path.size() < 4 || path.compare(path.size() - 4, 4, ".zip") != 0) path += ".zip";
    return true;
}

bool AppDelegate::IsHalvaneRunning() {
    return process_running(HalvaneAppName());
}

void AppDelegate::Terminate() {
    fTerminated = true;
    if (window) window->hide();
    akApplication* app = akApplication::Shared();
    if (app && app->IsRunning()) app->Stop();
}

void AppDelegate::saveReport() {
    std::string path;
    if (!RunSavePanel(path)) return;
    HelvoryLog("Got URL: file://%s", path.c_str());
    const double started = now_1970();
    try {
        if (!GenerateReport(path))
            throw HelvoryException("Cannot save report", "The report file could not be written");
    } catch (const HelvoryException& e) {
        HelvoryLog("failed because %s", e.what());
        alert("Error while saving report", "Error while saving report", true);
        // The program stays open: the form comes back.
        fStatus->hide();
        fProgressBar->hide();
        fInfoGroup->show();
        return;
    }
    alert("Report Saved", "Your report has been saved.", true);
    SetLastDateSent(started);
    Terminate();
}

void AppDelegate::sendReport() {
    try {
        if (!NSStringIsValidEmail(text_of(fEmailAddress->text()))) {
            alert("E-mail required", "E-mail required", false);
            return;
        }
        if (ShouldCreateSupportIncident() && fDescription->toPlainText().isEmpty()) {
            alert("Description required", "Description required", false);
            return;
        }
        if (fSupportCaseNumberCheckBox->isChecked() && fCaseNumber->text().isEmpty()) {
            alert("Case Number Required", "Case Number Required", false);
            return;
        }
        const double started = now_1970();
        const std::string& temporary = TemporaryFolder();
        if (temporary.empty())
            throw HelvoryException("SendMessageFailed", "No temporary folder could be made");
        const std::string path = temporary + "/Helvory.zip";
        // A report that could not be finished is not sent half made: the form
        // goes without it.
        if (!GenerateReport(path)) std::remove(path.c_str());
        PostReport(path);
        alert("Report Sent", "Your report has been sent.", true);
        SetLastDateSent(started);
        Terminate();
    } catch (const HelvoryException& e) {
        HelvoryLog("failed because %s", e.what());
        alert("Error while sending report", "Please check internet connection", true);
        Terminate();
    }
}

void AppDelegate::resetPreferences() {
    try {
        if (IsHalvaneRunning()) {
            alert("Halvane Open", "Halvane must be closed to reset the preferences.", true);
            return;
        }
        DeletePreferenceFile(fMainPrefs);
        DeletePreferenceFile(fNetwellPrefs);
        DeletePreferenceFile(fCapturePrefs);
        alert("Preferences Reset", "The preferences have been reset.", true);
        Terminate();
    } catch (const HelvoryException& e) {
        HelvoryLog("failed to remove halvane preference because %s", e.what());
        alert("Cannot reset preference", "Please check file permissions", true);
        Terminate();
    }
}

int HelvoryApplicationMain(int, char**) {
    akApplication* app = new akApplication;
    if (akApplication::Initialize(app) != 0) {
        delete app;
        return 1;
    }
    {
        AppDelegate delegate;
        app->SetDelegate(&delegate);
        // A terminate signal ends the program as closing the window does.
        g_unix_signal_add(
            SIGTERM,
            [](gpointer) -> gboolean {
                if (akApplication* shared = akApplication::Shared()) shared->Stop();
                return G_SOURCE_REMOVE;
            },
            nullptr);
        app->Run();
        app->SetDelegate(nullptr);
    }
    akApplication::Destroy();
    return 0;
}
