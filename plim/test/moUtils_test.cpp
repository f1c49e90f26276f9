// Time texts, encoder summaries, USB names and codec permissions.
#include "moUtils.h"
#include "zRecord.h"
#include "zString.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

constexpr long long kSecond = 1000000LL;
constexpr long long kMinute = 60 * kSecond;
constexpr long long kHour = 60 * kMinute;

const mo_localized_time_strings kWords = {"hours", "hour", "minutes", "minute", "seconds", "second"};

std::string Convert(long long t, int type, bool force, const mo_localized_time_strings* words = nullptr) {
    zString out("left over");
    moUtils::ConvertTime(t, out, static_cast<mo_time_type>(type), words, force);
    return out.Str();
}

TEST(moUtilsTest, ConvertTimeDigits) {
    struct Case {
        long long t;
        int type;
        bool force;
        const char* text;
    };
    const Case cases[] = {
        {3723 * kSecond, 1, true, "01:02:03"},
        {3723 * kSecond, 1, false, "01:02:03"},
        {3723 * kSecond, 2, true, "02:03"},
        {3723 * kSecond, 2, false, "02:03"},
        {63 * kSecond, 1, false, "01:03"},
        {5 * kSecond, 1, false, "05"},
        {5 * kSecond, 1, true, "00:00:05"},
        {5 * kSecond, 2, true, "00:05"},
        {5 * kSecond, 2, false, "05"},
        // Parts of a second are cut off, not rounded.
        {59 * kSecond + 999999, 1, false, "59"},
        {0, 1, false, "00"},
        {0, 1, true, "00:00:00"},
        {100 * kHour + 59 * kMinute + 1 * kSecond, 1, false, "100:59:01"},
        // Hours beyond the 32-bit range stay whole.
        {2500000000LL * kHour, 1, false, "2500000000:00:00"},
        {3723 * kSecond, 4, true, ""},
        {3723 * kSecond, 0, false, ""},
        {3723 * kSecond, -1, false, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Convert(c.t, c.type, c.force), c.text) << c.t << " type " << c.type << " force " << c.force;
}

TEST(moUtilsTest, ConvertTimeWords) {
    const mo_localized_time_strings noMinutes = {"hours", "hour", nullptr, "minute", "seconds", "second"};
    struct Case {
        long long t;
        const mo_localized_time_strings* words;
        const char* text;
    };
    const Case cases[] = {
        {kHour, &kWords, "1 hour "},
        {2 * kHour, &kWords, "2 hours "},
        {kHour + 2 * kMinute + 3 * kSecond, &kWords, "1 hour, 2 minutes, 3 seconds"},
        {2 * kHour + kSecond, &kWords, "2 hours 1 second"},
        {kMinute, &kWords, "1 minute "},
        {kMinute + kSecond, &kWords, "1 minute, 1 second"},
        {45 * kSecond, &kWords, "45 seconds"},
        {999999, &kWords, ""},
        // A unit without both of its words is left out, separator and all.
        {kHour + 2 * kMinute + 3 * kSecond, &noMinutes, "1 hour, 3 seconds"},
        {kHour, nullptr, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Convert(c.t, 3, false, c.words), c.text) << c.t;
}

const char* Lookup(const char* key) {
    static std::string text;
    text = std::string("[") + key + "]";
    return text.c_str();
}

zRecord* Format(const char* kind, bool enabled, const char* codec, int width, int height, int rate,
                bool compressed) {
    auto* r = new zRecord;
    r->SetInt32(z4CC("type"), static_cast<int>(z4CC(kind[0] == 'v' ? "vido" : "audo")));
    r->SetBool(z4CC("mena"), enabled);
    if (codec) r->SetCString(z4CC("mcon"), codec);
    if (width) r->SetInt32(z4CC("mwid"), width);
    if (height) r->SetInt32(z4CC("mhei"), height);
    if (rate) r->SetInt32(z4CC("msmr"), rate);
    r->SetBool(z4CC("momp"), compressed);
    return r;
}

TEST(moUtilsTest, CreateEncoderSummary) {
    struct Case {
        const char* what;
        std::function<void(zRecord&)> fill;
        int result;
        const char* text;
    };
    const Case cases[] = {
        {"video and audio",
         [](zRecord& p) {
             p.AddChild(Format("v", true, "H264", 1280, 720, 0, true));
             p.AddChild(Format("a", true, "AAC", 0, 0, 48000, true));
         },
         0, "H264 (1280 x 720) AAC (48.0 khz)"},
        {"uncompressed audio shows the rate alone",
         [](zRecord& p) { p.AddChild(Format("a", true, "None", 0, 0, 44100, false)); }, 0, "44.1 khz"},
        {"compressed audio without a codec name; the rate is divided in single precision",
         [](zRecord& p) { p.AddChild(Format("a", true, nullptr, 0, 0, 22050, true)); }, 0, "22.0 khz"},
        {"video alone", [](zRecord& p) { p.AddChild(Format("v", true, "ProRes", 1920, 1080, 0, true)); }, 0,
         "ProRes (1920 x 1080)"},
        {"the last enabled record of a kind wins",
         [](zRecord& p) {
             p.AddChild(Format("v", true, "MJPEG", 640, 480, 0, true));
             p.AddChild(Format("v", true, "H264", 320, 240, 0, true));
             p.AddChild(Format("v", false, "VP6", 160, 120, 0, true));
             p.AddChild(Format("a", true, "MP3", 0, 0, 32000, true));
             p.AddChild(Format("a", false, "AAC", 0, 0, 48000, true));
         },
         0, "H264 (320 x 240) MP3 (32.0 khz)"},
        {"all disabled",
         [](zRecord& p) {
             p.AddChild(Format("v", false, "H264", 1280, 720, 0, true));
             p.AddChild(Format("a", false, "AAC", 0, 0, 48000, true));
         },
         -1027, "[encoder_no_settings]"},
        {"no children", [](zRecord&) {}, -1027, "[encoder_no_settings]"},
    };
    for (const Case& c : cases) {
        zRecord preset;
        c.fill(preset);
        zString out("old");
        EXPECT_EQ(moUtils::CreateEncoderSummary(preset, out, Lookup), c.result) << c.what;
        EXPECT_STREQ(out.Str(), c.text) << c.what;
    }

    zRecord preset;
    preset.AddChild(Format("v", true, "H264", 1280, 720, 0, true));
    zString out("unchanged");
    EXPECT_EQ(moUtils::CreateEncoderSummary(preset, out, nullptr), -22);
    EXPECT_STREQ(out.Str(), "unchanged");
}

TEST(moUtilsTest, USBNames) {
    EXPECT_EQ(moUtils::USBVendorStringToID("Logitech"), 1133u);
    EXPECT_EQ(moUtils::USBVendorStringToID("Hewlett Packard"), 1008u);
    EXPECT_EQ(moUtils::USBVendorStringToID("logitech"), 0u);
    EXPECT_EQ(moUtils::USBVendorStringToID(""), 0u);
    EXPECT_EQ(moUtils::USBVendorStringToID(nullptr), 0u);

    EXPECT_STREQ(moUtils::USBVendorIDToString(1452), "Apple");
    EXPECT_STREQ(moUtils::USBVendorIDToString(1118), "Microsoft");
    EXPECT_EQ(moUtils::USBVendorIDToString(0), nullptr);
    EXPECT_EQ(moUtils::USBVendorIDToString(1134), nullptr);

    struct Case {
        unsigned vendor, product;
        const char* name;
    };
    const Case cases[] = {
        {1133, 0x82D, "Logitech HD Pro Webcam C920"},
        {1133, 0x809, "Logitech Webcam Pro 9000"},
        {1133, 0x9A5, "Logitech QuickCam 3000"},
        {1133, 0x991, "QuickCam Pro for Notebooks"},
        {1133, 0x82E, nullptr},
        {1452, 0x82D, nullptr},
        {9999, 0x82D, nullptr},
    };
    for (const Case& c : cases) {
        const char* name = moUtils::USBProductIDToString(c.vendor, c.product);
        if (c.name)
            EXPECT_STREQ(name, c.name) << c.vendor << "/" << c.product;
        else
            EXPECT_EQ(name, nullptr) << c.vendor << "/" << c.product;
    }
}

TEST(moUtilsTest, IsVideoCodecEnabledWithFlags) {
    struct Case {
        unsigned flags;
        const char* codec;
        bool enabled;
    };
    const Case cases[] = {
        {0, "VP6", true},
        {0x20, "VP6", false},
        {0x04, "VP6", true},
        {0x20, "MJPEG", true},
        {0x20, "mjpeg", true},
        {0x10, "ProRes", false},
        {0x02, "prores", true},
        {0x10, "H.264", true},
        {0x10, "X264", true},
        {0x20, "h.264", false},
        {0x80, "Windows Media Video 9 Advanced Profile", true},
        {0x80, "windows media video v8", true},
        {0x10, "Windows Media Video 9", false},
        // A longer name is not the short codec.
        {0x20, "VP60", true},
        {0x08, "Theora", true},
        {0x08, "", true},
        {0x08, nullptr, true},
        {0x01, "H.264", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(moUtils::IsVideoCodecEnabledWithFlags(c.flags, c.codec), c.enabled)
            << std::hex << c.flags << " " << (c.codec ? c.codec : "(null)");
}

} // namespace
