#pragma once

// A temporary folder that is the test's configuration home, with no session
// bus, so that preference files and the keychain's file stay inside it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace destination_test {

class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : fName(name) {
        if (const char* old = getenv(name)) {
            fHad = true;
            fOld = old;
        }
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (fHad)
            setenv(fName, fOld.c_str(), 1);
        else
            unsetenv(fName);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* fName;
    std::string fOld;
    bool fHad = false;
};

class PrivateHome {
public:
    PrivateHome() {
        char tmpl[] = "/tmp/gxdestination_test_XXXXXX";
        if (!mkdtemp(tmpl)) ADD_FAILURE() << "no temporary folder";
        dir = tmpl;
        std::filesystem::create_directories(dir / "config");
        config = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", (dir / "config").string());
        bus = std::make_unique<ScopedEnv>("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir / "no-bus").string());
    }
    ~PrivateHome() {
        bus.reset();
        config.reset();
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    // Every file below the folder, concatenated.
    std::string all_text() const {
        std::string text;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
            if (!entry.is_regular_file()) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream s;
            s << in.rdbuf();
            text += s.str();
        }
        return text;
    }
    std::filesystem::path dir;

private:
    std::unique_ptr<ScopedEnv> config;
    std::unique_ptr<ScopedEnv> bus;
};

} // namespace destination_test
