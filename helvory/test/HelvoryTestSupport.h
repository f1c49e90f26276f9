// What the assistant's tests share: a private home for the user's folders, the
// alerts the assistant shows, a local support endpoint and a zip inspector.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace helvorytest {

// Answers every alert with its first button and keeps (title, message).
void CatchAlerts();
std::vector<std::pair<std::string, std::string>>& Alerts();

// A folder of the test's own, with the user's logs, preferences, temporary
// folder and the main application's trace log pointed into it (through the
// environment, as the program finds them). Undone when it goes.
class Sandbox {
public:
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    // Writes the file (making its folders), dated that many seconds ago.
    void Write(const std::string& path, const std::string& text, double ageSeconds = 0) const;
    static void SetAge(const std::string& path, double ageSeconds);
    static std::string Read(const std::string& path);

    std::string dir, logs, config, tmp, trace;
};

// Python's http.server on a loopback port it picks: each POST is stored
// (headers and body) in the folder, and the reply depends on the path:
// "/halvane" the success reply, "/blank" that reply with a blank after the
// colon, "/error" an HTTP error page.
class ReportServer {
public:
    explicit ReportServer(const std::string& folder);
    ~ReportServer();
    bool Started() const { return fPort > 0; }
    std::string URL(const char* path) const;
    const std::string& Folder() const { return fFolder; }

private:
    std::string fFolder;
    pid_t fPid = -1;
    int fPort = 0;
};

// Python's zipfile and email parser on a report: "zip <file>" for a zip,
// "post <folder>" for the request a ReportServer stored. Keyed facts, one per
// line ("entries", "field:<name>", "entry:<name>", "date:<name>",
// "method:<name>", "tested", "file:*" ...).
std::map<std::string, std::string> Inspect(const std::string& sandbox, const std::string& what);

} // namespace helvorytest
