// What the widget display tests share: a display server with a window
// manager, a temporary folder under /tmp, a probe program run against them
// and its "key=value" report.
#pragma once

#include "HalvaneProcess.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <string>

namespace widgets_display {

inline std::string ProbePath(const char* name) {
    return std::string(HALVANE_BINARY_DIR) + "/bin/" + name;
}

// The last value of each "key=value" line.
inline std::map<std::string, std::string> ReportOf(const std::string& out) {
    std::map<std::string, std::string> seen;
    size_t at = 0;
    while (at < out.size()) {
        const size_t end = out.find('\n', at);
        const std::string line = out.substr(at, end - at);
        const size_t eq = line.find('=');
        if (eq != std::string::npos) seen[line.substr(0, eq)] = line.substr(eq + 1);
        at = end == std::string::npos ? out.size() : end + 1;
    }
    return seen;
}

class ProbeTest : public testing::Test {
protected:
    ProbeTest(const char* probe, const char* folderPrefix)
        : fProbe(ProbePath(probe)), fPrefix(folderPrefix) {}

    void SetUp() override {
        struct stat st;
        ASSERT_EQ(stat(fProbe.c_str(), &st), 0) << fProbe << " is not built";
        ASSERT_EQ(system("command -v xdotool >/dev/null"), 0) << "xdotool is missing (package xdotool)";
        // Under /tmp: the probe's trace file is named relative to it.
        std::string tmpl = "/tmp/" + fPrefix + "_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        fDir = tmpl;
        ASSERT_EQ(fServer.Start({"1024x768x24", true}), "");
    }
    void TearDown() override {
        fServer.Stop();
        if (!fDir.empty()) {
            ASSERT_EQ(system(("rm -rf '" + fDir + "'").c_str()), 0);
        }
    }

    // The probe's output; ARGS are quoted arguments after the program's name.
    std::string RunProbe(const std::string& args, int seconds, int* status) {
        return halvane_test::OutputOf("DISPLAY=" + fServer.Name() + " QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR='" +
                                          fDir + "' timeout " + std::to_string(seconds) + " '" + fProbe +
                                          "' " + args + " 2>/dev/null",
                                      status);
    }

    // The trace file's name as the probe takes it: relative to /tmp.
    std::string TraceName() const { return fDir.substr(5) + "/trace.txt"; }

    const std::string fProbe;
    const std::string fPrefix;
    std::string fDir;
    halvane_test::DisplayServer fServer;
};

} // namespace widgets_display
