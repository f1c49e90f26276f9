#include "zOS.h"

#include "zString.h"

#include "system/SysInfo.h"

#include <cstring>

namespace {

// There are no release codes on Linux: the release tests answer as a system
// later than every release they know, so every minimum-release check passes
// and no exact-release code path is taken.
const unsigned kCurrentSystem = 0x1090;

struct Release {
    unsigned long code;
    unsigned laterThan; // IsVersionOrLater: version above this
    unsigned exact;     // IsVersion: version with its last digit cleared equals this
    bool wholeVersion;  // IsVersion compares the version itself
};

const Release kReleases[] = {
    {0x6A616772, 0x101F, 0x1020, false}, // 'jagr' 10.2
    {0x706E7468, 0x102F, 0x1030, false}, // 'pnth' 10.3
    {0x74696772, 0x103F, 0x1040, false}, // 'tigr' 10.4
    {0x74696737, 0x1046, 0x1047, true},  // 'tig7' 10.4.7
    {0x6C656F70, 0x104F, 0x1050, false}, // 'leop' 10.5
    {0x736E6F77, 0x105F, 0x1060, false}, // 'snow' 10.6
    {0x6C696F6E, 0x106F, 0x1070, false}, // 'lion' 10.7
    {0x6D6E746E, 0x107F, 0x1080, false}, // 'mntn' 10.8
};

const Release* find_release(unsigned long code) {
    for (const Release& r : kReleases)
        if (r.code == code) return &r;
    return nullptr;
}

} // namespace

int zOS::GetFamily() {
    return 12;
}

bool zOS::IsAppRunning64Bit() {
    return sizeof(void*) == 8;
}

void zOS::GetShortName(char* out) {
    std::memcpy(out, "macosx", 7);
}

void zOS::GetFamilyName(char* out) {
    std::memcpy(out, "mac", 4);
}

bool zOS::IsVersionOrLater(unsigned long code, unsigned version) {
    const Release* r = find_release(code);
    return r && version > r->laterThan;
}

bool zOS::IsVersion(unsigned long code, unsigned version) {
    const Release* r = find_release(code);
    if (!r) return false;
    return r->wholeVersion ? version == r->exact : (version & 0xFFF0u) == r->exact;
}

bool zOS::IsVersionOrLater(unsigned long code) {
    return IsVersionOrLater(code, kCurrentSystem);
}

bool zOS::IsVersion(unsigned long code) {
    return IsVersion(code, kCurrentSystem);
}

int zOS::GetVectorUnitCaps() {
    static const int caps = [] {
        int cpu = hsys::CpuFeatures();
        int bits = 0;
        if (cpu & hsys::kCpuSSE2) bits |= kVectorSSE2;
        if (cpu & hsys::kCpuSSE) bits |= kVectorSSE;
        if (cpu & hsys::kCpuMMX) bits |= kVectorMMX;
        return bits;
    }();
    return caps;
}

void zOS::GetDetailedOSVersion(zString& out) {
    GetDetailedOSVersion(out, GetVectorUnitCaps());
}

void zOS::GetDetailedOSVersion(zString& out, int caps) {
    out = "MacOS X, 64 bit mode\n";
    if (caps & (kVectorMMX | kVectorSSE | kVectorSSE2 | kVectorAltivec)) {
        out += "Vector Caps:";
        if (caps & kVectorMMX) out += " MMX";
        if (caps & kVectorSSE) out += " SSE";
        if (caps & kVectorSSE2) out += " SSE2";
        if (caps & kVectorAltivec) out += " Altivec";
    } else {
        out += "No Vector Unit.";
    }
    out += "\n";
}

int zOS::GetCPUCount() {
    return hsys::ProcessorCount();
}

const char* zOS::ErrorAsString(long, zString& text) {
    return text.Str();
}
