// The firewall check over the host firewall's configuration files, read
// below a folder of the test's own.
#include "cFirewall.h"

#include "http_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

namespace {

testing::Environment* const g_env = testing::AddGlobalTestEnvironment(new httptest::BootEnv("firewall"));

struct Files {
    const char* enabled;  // ufw.conf content, null: no file
    const char* defaults; // etc/default/ufw content, null: no file
    const char* rules;    // user.rules content, null: no file
};

std::string MakeRoot(const std::string& name, const Files& setup) {
    const std::string root = httptest::g_dir + "/" + name;
    httptest::Run("mkdir -p '" + root + "/etc/ufw' '" + root + "/etc/default'", nullptr);
    if (setup.enabled) httptest::WriteFile(root + "/etc/ufw/ufw.conf", setup.enabled);
    if (setup.defaults) httptest::WriteFile(root + "/etc/default/ufw", setup.defaults);
    if (setup.rules) httptest::WriteFile(root + "/etc/ufw/user.rules", setup.rules);
    return root;
}

const char kEnabled[] = "# /etc/ufw/ufw.conf\n\nENABLED=yes\nLOGLEVEL=low\n";
const char kDrop[] = "IPV6=yes\nDEFAULT_INPUT_POLICY=\"DROP\"\nDEFAULT_OUTPUT_POLICY=\"ACCEPT\"\n";
const char kAccept[] = "DEFAULT_INPUT_POLICY=\"ACCEPT\"\n";
const char kRules[] = "*filter\n"
                      ":ufw-user-input - [0:0]\n"
                      "### RULES ###\n\n"
                      "### tuple ### allow tcp 22 0.0.0.0/0 any 0.0.0.0/0 in\n"
                      "-A ufw-user-input -p tcp --dport 22 -j ACCEPT\n\n"
                      "### tuple ### deny tcp 7000 0.0.0.0/0 any 0.0.0.0/0 in\n"
                      "### tuple ### allow tcp 7000:7300 0.0.0.0/0 any 0.0.0.0/0 in\n"
                      "### tuple ### allow udp 5353 0.0.0.0/0 any 0.0.0.0/0 in\n"
                      "### tuple ### allow tcp 8080 0.0.0.0/0 any 0.0.0.0/0 out\n"
                      "### tuple ### limit any 80,443 0.0.0.0/0 any 0.0.0.0/0 in\n"
                      "### tuple ### reject tcp 9000 0.0.0.0/0 any 0.0.0.0/0 in\n"
                      "### END RULES ###\n";

TEST(cFirewall, PortsAgainstRulesAndPolicy) {
    struct Case {
        const char* what;
        Files setup;
        int port;
        bool blocked;
    } cases[] = {
        {"allowed port", {kEnabled, kDrop, kRules}, 22, false},
        {"inside an allowed range", {kEnabled, kDrop, kRules}, 7272, false},
        {"first rule decides", {kEnabled, kDrop, kRules}, 7000, true},
        {"only udp allowed", {kEnabled, kDrop, kRules}, 5353, true},
        {"outgoing rule only", {kEnabled, kDrop, kRules}, 8080, true},
        {"any protocol, list", {kEnabled, kDrop, kRules}, 443, false},
        {"no rule, default drop", {kEnabled, kDrop, kRules}, 7400, true},
        {"default accept", {kEnabled, kAccept, kRules}, 7400, false},
        {"rejected under default accept", {kEnabled, kAccept, kRules}, 9000, true},
        {"firewall off", {"ENABLED=no\n", kDrop, kRules}, 7400, false},
        {"not installed", {nullptr, nullptr, nullptr}, 7400, false},
        {"rules unreadable", {kEnabled, kDrop, nullptr}, 7400, false},
        {"policy unreadable", {kEnabled, nullptr, kRules}, 7400, false},
        {"port out of range", {kEnabled, kDrop, kRules}, 70000, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string root = MakeRoot("root" + std::to_string(n++), c.setup);
        EXPECT_EQ(cFirewall::IsTCPPortFirewalled(c.port, root.c_str()), c.blocked) << c.what;
    }
}

TEST(cFirewall, SystemCheckAnswersWithoutFailing) {
    // Whatever this machine's state, the check reads only files and answers.
    const bool blocked = cFirewall::IsTCPPortFirewalled(7272);
    EXPECT_EQ(blocked, cFirewall::IsTCPPortFirewalled(7272, "/"));
}

} // namespace
