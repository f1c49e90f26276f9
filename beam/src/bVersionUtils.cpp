#include "bVersionUtils.h"

#include "ePatois.h"
#include "system/SysDate.h"
#include "zRecord.h"
#include "zString.h"
#include "zXML.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// The text of the element at the path below the root (whose own tag is the
// first name), from its text child; null when any step is missing.
const char* element_text(const zRecord& root, std::initializer_list<const char*> path) {
    auto it = path.begin();
    if (std::strcmp(root.AsCString(zXML::kTagID, ""), *it) != 0) return nullptr;
    const zRecord* at = &root;
    for (++it; it != path.end(); ++it) {
        const zRecord* next = nullptr;
        for (const zRecord* child : at->ChildList()) {
            if (std::strcmp(child->AsCString(zXML::kTagID, ""), *it) == 0) {
                next = child;
                break;
            }
        }
        if (!next) return nullptr;
        at = next;
    }
    for (const zRecord* child : at->ChildList())
        if (const char* text = child->AsCString(zXML::kTextID, nullptr)) return text;
    return nullptr;
}

int local_day(long long seconds) {
    const time_t t = time_t(seconds);
    struct tm parts;
    if (!localtime_r(&t, &parts)) return 0;
    return (parts.tm_year + 1900) * 400 + parts.tm_yday;
}

} // namespace

bool bVersionUtils::StringToNumbers(const char* text, int* major, int* minor, int* third) {
    int numbers[3] = {0, 0, 0};
    bool firstIsNumber = false;
    if (text) {
        const std::string t(text, strnlen(text, 31));
        int part = 0;
        size_t i = 0;
        while (i <= t.size() && part < 3) {
            const size_t end = t.find_first_of(".,", i);
            const std::string piece = t.substr(i, end == std::string::npos ? std::string::npos : end - i);
            if (!piece.empty()) {
                const bool number = std::isdigit(static_cast<unsigned char>(piece[0])) != 0;
                if (part == 0) firstIsNumber = number;
                numbers[part++] = number ? std::atoi(piece.c_str()) : 0;
            }
            if (end == std::string::npos) break;
            i = end + 1;
        }
    }
    if (major) *major = numbers[0];
    if (minor) *minor = numbers[1];
    if (third) *third = numbers[2];
    return firstIsNumber;
}

int bVersionUtils::Compare(const char* a, const char* b) {
    int na[3], nb[3];
    StringToNumbers(a, &na[0], &na[1], &na[2]);
    StringToNumbers(b, &nb[0], &nb[1], &nb[2]);
    for (int i = 0; i < 3; ++i)
        if (na[i] != nb[i]) return na[i] > nb[i] ? 1 : -1;
    return 0;
}

int bVersionUtils::XML_ParseVersionXML(const zRecord& document, zString& version, zString& url) {
    const char* latest = element_text(document, {"Update", "LatestVersion"});
    if (latest) version = latest;
    const char* address = element_text(document, {"Update", "UpdateUrl"});
    if (address) url = address;
    return latest && address ? 0 : -1;
}

bool bVersionUtils::Upgrade_NeedServerVersion(const bPrefs::Update& prefs, const char* running) {
    char buffer[64];
    const char* seen = prefs.SeenServerVersion("", &buffer);
    return !seen || !*seen || Compare(seen, running) <= 0;
}

bool bVersionUtils::Upgrade_IsNeeded(const bPrefs::Update& prefs, const char* running) {
    char buffer[64];
    const char* seen = prefs.SeenServerVersion("", &buffer);
    return seen && *seen && Compare(seen, running) > 0;
}

bool bVersionUtils::Upgrade_ShouldOfferToUser(const bPrefs::Update& prefs, const char* running) {
    return prefs.AutoCheck(true) && Upgrade_IsNeeded(prefs, running);
}

const char* bVersionUtils::LastCheckText(long long checked, long long now, zString& out) {
    if (checked == 0) {
        out = ePatois::Lookup("pref_update_last_check_never");
        return out.Str();
    }
    char date[64] = {0}, clock[64] = {0};
    const int day = local_day(checked), today = local_day(now);
    if (day == today || day == local_day(now - 86400)) {
        hsys::FormatShortTime(checked, clock, sizeof clock);
        const std::string text =
            std::string(ePatois::Lookup(day == today ? "date_today_at" : "date_yesterday_at")) + " " + clock;
        out = text.c_str();
    } else {
        hsys::FormatShortDate(checked, date, sizeof date);
        out = date;
    }
    return out.Str();
}

const char* bVersionUtils::Upgrade_LastUpdateTimeAsString(const bPrefs::Update& prefs, zString& out) {
    return LastCheckText(prefs.LastCheckTime1970(0), static_cast<long long>(std::time(nullptr)), out);
}
