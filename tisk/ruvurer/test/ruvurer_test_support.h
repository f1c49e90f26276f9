#pragma once

#include "roSourcesPluginMethods.h"
#include "zBoot.h"
#include "zRecord.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

class roRendererFactory2;
struct ePurse;

namespace ruvurer_test {

// The modules booted for the tests of a file that registers it.
class BootEnvironment : public testing::Environment {
public:
    void SetUp() override { zBoot::Startup(); }
    void TearDown() override { zBoot::Shutdown(); }
};

// The host methods a plug-in is entered with: records every call.
class RecordingMethods : public roSourcesPluginMethods {
public:
    struct Announced {
        ro_source_description source;
        zRecord configuration;
    };
    void SourceAvailable(const ro_source_description& source, const zRecord& configuration) override {
        std::lock_guard<std::mutex> hold(lock);
        announced.push_back({source, zRecord()});
        announced.back().configuration.Copy(configuration, true, true);
    }
    void SourcesUnavailable(const ro_source_description*, int) override {}
    void SourceFlowChanged(const char* id, ro_flow_state state) override {
        std::lock_guard<std::mutex> hold(lock);
        calls.push_back("flow:" + std::string(id) + ":" + std::to_string(state));
    }
    void RequestThumbnailUpdate(const char* id) override {
        std::lock_guard<std::mutex> hold(lock);
        calls.push_back("thumbnail:" + std::string(id));
    }
    moClock* GetMasterClock() override { return nullptr; }

    std::mutex lock;
    std::vector<Announced> announced;
    std::vector<std::string> calls;
};

// The bundle of that name from the build's "Sources" folder, opened and
// entered as the sources manager does: the factory, or null. The library
// stays open for the rest of the run.
roRendererFactory2* EnterBundle(const char* name, roSourcesPluginMethods* methods, ePurse* purse = nullptr);

} // namespace ruvurer_test
