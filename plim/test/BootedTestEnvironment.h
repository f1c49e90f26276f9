#pragma once

// Boots the libraries as a program does, so the media and output names are
// registered, with the trace log in a temporary folder of the test's own. Each
// test file that needs it registers it.
#include "zBoot.h"
#include "zBuffer.h"
#include "zTrace.h"
#include "zXML.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

std::string g_dir;

class BootedTestEnvironment : public testing::Environment {
public:
    void SetUp() override {
        char pattern[] = "/tmp/halvane_plim_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        g_dir = pattern;
        zTrace::Initialize((g_dir.substr(5) + "/trace.txt").c_str());
        zBoot::Startup();
    }
    void TearDown() override {
        zBoot::Shutdown();
        ASSERT_EQ(std::system(("rm -rf '" + g_dir + "'").c_str()), 0);
    }
};

// The record as XML with variables as attributes.
[[maybe_unused]] std::string XML(const zRecord& record) {
    zBuffer buffer;
    EXPECT_EQ(zXML::RecordToBuffer(buffer, record, zXML::kAttributes), 0);
    return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
}

} // namespace
