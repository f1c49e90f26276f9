#include "cFirewall.h"

#include "zBuffer.h"
#include "zFileStream.h"

#include <cstdlib>
#include <sstream>
#include <string>
#include <strings.h>
#include <vector>

namespace {

enum class Verdict { kNoMatch, kOpen, kBlocked };

bool ReadText(const std::string& path, std::string& out) {
    zBuffer content;
    if (zFileStream::ReadEntireFile(path.c_str(), content) != 0) return false;
    out.assign(reinterpret_cast<const char*>(content.GetData()), content.GetSize());
    return true;
}

std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return std::string();
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// The value of KEY=value in a shell-style settings file (quotes removed);
// false when the key is not set.
bool SettingOf(const std::string& text, const char* key, std::string& value) {
    std::istringstream lines(text);
    std::string line;
    const std::string prefix = std::string(key) + "=";
    bool found = false;
    while (std::getline(lines, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == '#' || line.compare(0, prefix.size(), prefix) != 0) continue;
        std::string v = Trim(line.substr(prefix.size()));
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
            v = v.substr(1, v.size() - 2);
        value = v; // the last assignment wins, as in the shell
        found = true;
    }
    return found;
}

// "any", a port, "a:b" or a comma list of those.
bool PortMatches(const std::string& ports, int port) {
    if (ports == "any") return true;
    std::istringstream items(ports);
    std::string item;
    while (std::getline(items, item, ',')) {
        const size_t colon = item.find(':');
        char* end = nullptr;
        if (colon == std::string::npos) {
            const long single = std::strtol(item.c_str(), &end, 10);
            if (end && *end == 0 && !item.empty() && single == port) return true;
        } else {
            const long low = std::strtol(item.substr(0, colon).c_str(), nullptr, 10);
            const long high = std::strtol(item.substr(colon + 1).c_str(), nullptr, 10);
            if (low <= port && port <= high) return true;
        }
    }
    return false;
}

// One rule line "### tuple ### action protocol dport dst sport src [apps] direction".
Verdict RuleVerdict(const std::string& line, int port) {
    static const char kTuple[] = "### tuple ###";
    if (line.compare(0, sizeof kTuple - 1, kTuple) != 0) return Verdict::kNoMatch;
    std::istringstream fields(line.substr(sizeof kTuple - 1));
    std::vector<std::string> tokens;
    for (std::string token; fields >> token;)
        tokens.push_back(token);
    if (tokens.size() < 7) return Verdict::kNoMatch;
    const std::string& action = tokens[0];
    const std::string& protocol = tokens[1];
    const std::string& direction = tokens.back();
    if (direction.compare(0, 2, "in") != 0) return Verdict::kNoMatch;
    if (protocol != "tcp" && protocol != "any") return Verdict::kNoMatch;
    if (!PortMatches(tokens[2], port)) return Verdict::kNoMatch;
    if (action.compare(0, 5, "allow") == 0 || action.compare(0, 5, "limit") == 0) return Verdict::kOpen;
    if (action.compare(0, 4, "deny") == 0 || action.compare(0, 6, "reject") == 0) return Verdict::kBlocked;
    return Verdict::kNoMatch;
}

} // namespace

void cFirewall::Startup() {}

void cFirewall::Shutdown() {}

bool cFirewall::IsTCPPortFirewalled(int port) {
    return IsTCPPortFirewalled(port, "/");
}

bool cFirewall::IsTCPPortFirewalled(int port, const char* root) {
    if (port < 1 || port > 65535) return false;
    std::string base = root && *root ? root : "/";
    if (base.back() != '/') base += '/';

    std::string text, value;
    if (!ReadText(base + "etc/ufw/ufw.conf", text) || !SettingOf(text, "ENABLED", value) ||
        strcasecmp(value.c_str(), "yes") != 0)
        return false;
    if (!ReadText(base + "etc/default/ufw", text) || !SettingOf(text, "DEFAULT_INPUT_POLICY", value))
        return false;
    const bool closedByDefault =
        strcasecmp(value.c_str(), "DROP") == 0 || strcasecmp(value.c_str(), "REJECT") == 0;
    // The rules are readable only by the administrator; without them the
    // exceptions for the port are unknown, and a warning would be a guess.
    if (!ReadText(base + "etc/ufw/user.rules", text)) return false;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // The first rule that matches decides, as the firewall does.
        const Verdict verdict = RuleVerdict(Trim(line), port);
        if (verdict != Verdict::kNoMatch) return verdict == Verdict::kBlocked;
    }
    return closedByDefault;
}
