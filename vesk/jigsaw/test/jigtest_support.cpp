#include "jigtest_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

extern "C" __attribute__((visibility("default"))) void jigtest_Record(const char* event) {
    jigtest::Events().push_back(event ? event : "");
}

namespace jigtest {

std::vector<std::string>& Events() {
    static std::vector<std::string> events;
    return events;
}

void ClearEvents() {
    Events().clear();
}

TempFolder::TempFolder() {
    char pattern[] = "/tmp/halvane_jigsaw_XXXXXX";
    if (!mkdtemp(pattern)) ADD_FAILURE() << "mkdtemp failed";
    fPath = pattern;
}

TempFolder::~TempFolder() {
    std::error_code error;
    std::filesystem::remove_all(fPath, error);
}

std::string TempFolder::PlaceLibrary(const std::string& plugin, const std::string& name) const {
    const std::string source = std::string(JIGTEST_PLUGIN_DIR) + "/" + plugin + ".so";
    const std::string target = *this / name;
    std::error_code error;
    // A copy, never a link: the dynamic loader takes the same file for the
    // same library, and every test wants a fresh one.
    std::filesystem::copy_file(source, target, error);
    if (error) ADD_FAILURE() << "cannot copy " << source << ": " << error.message();
    return target;
}

std::string TempFolder::PlaceBundle(const std::string& plugin, const std::string& name) const {
    const std::string bundle = *this / (name + ".bundle");
    std::error_code error;
    std::filesystem::create_directories(bundle + "/Contents/Linux", error);
    std::filesystem::create_directories(bundle + "/Contents/Resources", error);
    if (error) ADD_FAILURE() << "cannot make " << bundle << ": " << error.message();
    const std::string source = std::string(JIGTEST_PLUGIN_DIR) + "/" + plugin + ".so";
    std::filesystem::copy_file(source, bundle + "/Contents/Linux/" + name + ".so", error);
    if (error) ADD_FAILURE() << "cannot copy " << source << ": " << error.message();
    return bundle;
}

std::string TempFolder::PlaceFile(const std::string& name, const std::string& text) const {
    const std::string path = *this / name;
    std::ofstream(path) << text;
    return path;
}

} // namespace jigtest
