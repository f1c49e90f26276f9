#include "moUtils.h"

#include "moMediaIDs.h"
#include "zRecord.h"
#include "zString.h"

#include <cstring>

namespace {

constexpr long long kMicrosPerSecond = 1000000LL;
constexpr long long kMicrosPerMinute = 60LL * kMicrosPerSecond;
constexpr long long kMicrosPerHour = 60LL * kMicrosPerMinute;

struct IdName {
    unsigned id;
    const char* name;
};

const IdName kVendors[] = {
    {1452, "Apple"},    {1054, "Creative Labs"}, {1008, "Hewlett Packard"},
    {1133, "Logitech"}, {1118, "Microsoft"},
};

// Only the one vendor's cameras have readable product names.
const char kProductVendor[] = "Logitech";
const IdName kProducts[] = {
    {0x809, "Logitech Webcam Pro 9000"},    {0x80A, "Logitech Webcam 905"},
    {0x80F, "Logitech Webcam 120"},         {0x817, "Logitech Webcam C100"},
    {0x819, "Logitech Webcam C210"},        {0x81A, "Logitech Webcam C260"},
    {0x81B, "Logitech HD Webcam C310"},     {0x81D, "Logitech HD Webcam C510"},
    {0x821, "Logitech HD Pro Webcam C910"}, {0x823, "Logitech B910 HD Webcam"},
    {0x824, "Logitech Webcam C160"},        {0x825, "Logitech HD Webcam C270"},
    {0x826, "Logitech HD Webcam C525"},     {0x82C, "Logitech HD Webcam C615"},
    {0x82D, "Logitech HD Pro Webcam C920"}, {0x834, "Logitech BC920 HD Pro Webcam"},
    {0x836, "Logitech B525 HD Webcam"},     {0x990, "Logitech QuickCam Pro 9000"},
    {0x991, "QuickCam Pro for Notebooks"},  {0x994, "QuickCam Orbit/Sphere AF"},
    {0x9A5, "Logitech QuickCam 3000"},
};

// The codecs that only some outputs may carry, and the output flags that
// allow them. A codec matches by its whole name or, with prefix set, by its
// beginning; letter case does not matter.
struct CodecRule {
    const char* name;
    bool prefix;
    unsigned flags;
};

const CodecRule kCodecRules[] = {
    {"H.264", false, 0x02 | 0x04 | 0x10},
    {"x264", false, 0x02 | 0x04 | 0x10},
    {"VP6", false, 0x02 | 0x04},
    {"ProRes", false, 0x02 | 0x20},
    {"MJPEG", false, 0x02 | 0x20},
    {"Windows Media Video 9", true, 0x02 | 0x04 | 0x40 | 0x80},
    {"Windows Media Video V8", true, 0x02 | 0x04 | 0x40 | 0x80},
};

// "%d %s" with the singular word for 1, then the separator.
void AppendUnit(zString& out, long long value, const char* plural, const char* singular, const char* after) {
    zString piece;
    piece.sprintf("%lld %s%s", value, value == 1 ? singular : plural, after);
    out += piece;
}

} // namespace

void moUtils::ConvertTime(long long microseconds, zString& out, mo_time_type type,
                          const mo_localized_time_strings* words, bool force) {
    out.Clear();
    const long long hours = microseconds / kMicrosPerHour;
    const long long minutes = microseconds / kMicrosPerMinute - 60 * hours;
    const long long seconds = microseconds / kMicrosPerSecond - 3600 * hours - 60 * minutes;

    auto shortForm = [&] {
        if (minutes < 1)
            out.sprintf("%02lld", seconds);
        else
            out.sprintf("%02lld:%02lld", minutes, seconds);
    };

    switch (type) {
    case kTimeHoursMinutesSeconds:
        if (force || hours > 0)
            out.sprintf("%02lld:%02lld:%02lld", hours, minutes, seconds);
        else
            shortForm();
        break;
    case kTimeMinutesSeconds:
        if (force)
            out.sprintf("%02lld:%02lld", minutes, seconds);
        else
            shortForm();
        break;
    case kTimeWords:
        if (!words) break;
        if (hours != 0 && words->hours && words->hour)
            AppendUnit(out, hours, words->hours, words->hour, minutes != 0 ? ", " : " ");
        if (minutes != 0 && words->minutes && words->minute)
            AppendUnit(out, minutes, words->minutes, words->minute, seconds != 0 ? ", " : " ");
        if (seconds != 0 && words->seconds && words->second)
            AppendUnit(out, seconds, words->seconds, words->second, "");
        break;
    default:
        break;
    }
}

int moUtils::CreateEncoderSummary(const zRecord& preset, zString& out, mo_lookup_proc lookup) {
    if (!lookup) return -22;

    // The last enabled record of each kind wins.
    const zRecord* video = nullptr;
    const zRecord* audio = nullptr;
    for (int i = 0; i < preset.ChildCount(); ++i) {
        const zRecord* child = preset.Child(static_cast<unsigned>(i));
        if (!child || !child->AsBool(kMoEnabled, false)) continue;
        const int kind = child->AsInt32(kMoType, 0);
        if (kind == static_cast<int>(kMoVideo))
            video = child;
        else if (kind == static_cast<int>(kMoAudio))
            audio = child;
    }

    if (!video && !audio) {
        out = lookup("encoder_no_settings");
        return -1027;
    }

    out.Clear();
    if (video) {
        out.sprintf("%s (%d x %d)", video->AsCString(kMoCodecName, ""), video->AsInt32(kMoWidth, 0),
                    video->AsInt32(kMoHeight, 0));
    }
    if (audio) {
        zString rate;
        rate.sprintf("%.1f khz",
                     static_cast<double>(static_cast<float>(audio->AsInt32(kMoSampleRate, 0)) / 1000.0f));
        const char* codec = audio->AsCString(kMoCodecName, nullptr);
        zString text;
        if (codec && audio->AsBool(kMoCompressed, false))
            text.sprintf("%s (%s)", codec, rate.Str());
        else
            text = rate;
        if (video) {
            out += " ";
            out += text;
        } else {
            out = text;
        }
    }
    return 0;
}

unsigned moUtils::USBVendorStringToID(const char* name) {
    if (!name) return 0;
    for (const IdName& vendor : kVendors)
        if (std::strcmp(vendor.name, name) == 0) return vendor.id;
    return 0;
}

const char* moUtils::USBVendorIDToString(unsigned vendorID) {
    for (const IdName& vendor : kVendors)
        if (vendor.id == vendorID) return vendor.name;
    return nullptr;
}

const char* moUtils::USBProductIDToString(unsigned vendorID, unsigned productID) {
    const char* vendor = USBVendorIDToString(vendorID);
    if (!vendor || std::strcmp(vendor, kProductVendor) != 0) return nullptr;
    for (const IdName& product : kProducts)
        if (product.id == productID) return product.name;
    return nullptr;
}

bool moUtils::IsVideoCodecEnabledWithFlags(unsigned flags, const char* codecName) {
    if (flags == 0) return true;
    if (!codecName || !*codecName) return true;
    for (const CodecRule& rule : kCodecRules) {
        const bool match = rule.prefix
                               ? zString::strncasecmp(codecName, rule.name,
                                                      static_cast<unsigned>(std::strlen(rule.name))) == 0
                               : zString::strcasecmp(codecName, rule.name) == 0;
        if (match) return (flags & rule.flags) != 0;
    }
    return true;
}
