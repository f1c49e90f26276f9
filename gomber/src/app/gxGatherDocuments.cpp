#include "gxGatherDocuments.h"

#include "eDialog.h"
#include "ePatois.h"
#include "system/SysDate.h"
#include "system/SysMachine.h"
#include "zBuffer.h"
#include "zTrace.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <pwd.h>
#include <unistd.h>

namespace {

const char kStars[] = "************************************************************************";
const char kDashes[] = "------------------------";
const char kClose[] = "\n------------------------\n\n\n";

using Command = std::vector<std::string>;

void heading(FILE* out, const char* text) {
    std::fprintf(out, "%s\n%s\n", text, kDashes);
}
void group_start(FILE* out, const char* text) {
    std::fprintf(out, "%s\n%s\n\n", text, kStars);
}
void group_end(FILE* out, const char* text) {
    std::fprintf(out, "%s\n%s\n\n\n", text, kStars);
}

std::string dotted_date(long long seconds) {
    const time_t t = time_t(seconds);
    struct tm parts;
    if (!localtime_r(&t, &parts)) return std::string();
    char text[48];
    std::snprintf(text, sizeof text, "%04d.%02d.%02d", parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday);
    return text;
}

std::string config_folder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg == '/') return xdg;
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        const passwd* pw = getpwuid(getuid());
        home = pw ? pw->pw_dir : "";
    }
    return std::string(home) + "/.config";
}

void write_trace_section(FILE* out) {
    heading(out, "HALVANE TRACE LOG SECTION");
    zBuffer log;
    if (zTrace::GetCurrentLog(log) != 0 || !log.GetData()) {
        std::fputs("SOURCE NOT FOUND", out);
    } else {
        std::fwrite(log.GetData(), 1, log.GetSize(), out);
    }
    std::fputs(kClose, out);
}

} // namespace

void gxGatherDocuments::SetTheFullPath(const char* path) {
    fPath = path ? path : "";
}

void gxGatherDocuments::SetDatesAndTimes() {
    SetDatesAndTimesAt(static_cast<long long>(std::time(nullptr)));
}

void gxGatherDocuments::SetDatesAndTimesAt(long long seconds) {
    char date[64] = {0}, clock[64] = {0};
    hsys::FormatShortDate(seconds, date, sizeof date);
    hsys::FormatShortTime(seconds, clock, sizeof clock);
    fTimeText = (std::string(date) + " " + clock).c_str();
    fToday = dotted_date(seconds);
    fEarlier = dotted_date(seconds - 43200);
}

std::vector<Command> gxGatherDocuments::SystemLogCommands() const {
    std::vector<Command> commands;
    for (const std::string& dotted : {fToday, fEarlier}) {
        if (dotted.size() != 10 || (!commands.empty() && dotted == fToday)) continue;
        std::string day = dotted;
        day[4] = day[7] = '-';
        commands.push_back({"journalctl", "--no-pager", "--quiet", "--output=short-iso", "--since",
                            day + " 00:00:00", "--until", day + " 23:59:59", "_COMM=Halvane"});
    }
    return commands;
}

void gxGatherDocuments::WriteCommandSection(FILE* out, const char* title,
                                            const std::vector<Command>& commands) {
    heading(out, title);
    bool started = false;
    for (const Command& command : commands) {
        std::vector<const char*> argv;
        for (const std::string& a : command)
            argv.push_back(a.c_str());
        argv.push_back(nullptr);
        const int status = hsys::RunCommandLines(argv.data(), [out](const char* line) {
            std::fputs(line, out);
            std::fputc('\n', out);
        });
        if (status >= 0) started = true;
    }
    if (!started) std::fputs("SOURCE NOT FOUND", out);
    std::fputs(kClose, out);
}

void gxGatherDocuments::WriteFileSection(FILE* out, const char* title, const std::string& path) {
    heading(out, title);
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fputs("FILE NOT FOUND", out);
    } else {
        std::string line;
        while (std::getline(in, line)) {
            std::fputs(line.c_str(), out);
            std::fputc('\n', out);
        }
    }
    std::fputs(kClose, out);
}

void gxGatherDocuments::GatherSupportInfo_Mac() {
    fWritten = false;
    if (fPath.Length() == 0) return;
    FILE* out = std::fopen(fPath.Str(), "w");
    if (!out) return;
    const std::string config = config_folder();
    std::fprintf(out, "REPORT FOR:\n\n%s\n------------------------\n\n\n", fTimeText.Str());

    group_start(out, "SYSTEM START");
    WriteCommandSection(out, "SOFTWARE SECTION", {{"uname", "-a"}, {"cat", "/etc/os-release"}});
    WriteCommandSection(out, "SERIAL ATA SECTION", {{"lsblk", "-o", "NAME,MODEL,SIZE,TYPE,TRAN,ROTA"}});
    WriteCommandSection(out, "HARDWARE RAID SECTION", {{"cat", "/proc/mdstat"}});
    group_end(out, "SYSTEM END");

    group_start(out, "NETWORK START");
    heading(out, "NETWORK ADAPTER SECTION");
    WriteCommandSection(out, "NETWORK SECTION", {{"ip", "address"}});
    WriteCommandSection(out, "FIREWALL SECTION", {{"nft", "list", "ruleset"}});
    group_end(out, "NETWORK END");

    group_start(out, "HARDWARE START");
    WriteCommandSection(out, "HARDWARE SECTION", {{"lscpu"}});
    WriteCommandSection(out, "MEMORY SECTION", {{"cat", "/proc/meminfo"}});
    WriteCommandSection(out, "DISPLAYS SECTION", {{"lspci", "-nnk"}});
    WriteCommandSection(out, "USB SECTION", {{"lsusb"}});
    group_end(out, "HARDWARE END");

    group_start(out, "SOFTWARE START");
    WriteCommandSection(out, "APPLICATIONS SECTION", {{"dpkg-query", "--show"}});
    group_end(out, "SOFTWARE END");

    group_start(out, "HALVANE START");
    WriteCommandSection(out, "HALVANE CRASH LOG SECTION", {{"coredumpctl", "--no-pager", "list", "Halvane"}});
    WriteCommandSection(out, "SYSTEM LOG SECTION", SystemLogCommands());
    write_trace_section(out);
    WriteFileSection(out, "HALVANE XML SECTION", config + "/net.orvelle.halvane.xml");
    WriteFileSection(out, "HALVANE PREFERENCES SECTION", config + "/Quor Software/Halvane Preferences");
    WriteFileSection(out, "HALVANE ENCODER PRESETS SECTION",
                     config + "/Quor Software/user_encoder_presets.xml");
    group_end(out, "HALVANE END");

    fWritten = std::fclose(out) == 0;
}

std::string gxGatherDocuments::FinishedText() const {
    if (!fWritten) return ePatois::Lookup("p_support_info_end_2");
    // The localised text marks where the blank lines and the path go ("%s"
    // twice); it is filled here, never used as a format.
    std::string text = ePatois::Lookup("p_support_info_end_1");
    const size_t first = text.find("%s");
    if (first == std::string::npos) return text + "\n\n" + fPath.Str();
    text.replace(first, 2, "\n\n");
    const size_t second = text.find("%s", first + 2);
    if (second != std::string::npos) text.replace(second, 2, fPath.Str());
    return text;
}

void gxGatherDocuments::GatherSupportInfoFactory(ePurse& purse) {
    SetDatesAndTimes();
    GatherSupportInfo_Mac();
    eDialogOptions options(0, "p_support_info_title", FinishedText().c_str(), false);
    options.button1 = "dialog_okay";
    options.button2 = "";
    eDialog::AppModalAlert(purse, options, 0);
}
