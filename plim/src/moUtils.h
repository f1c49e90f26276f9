#pragma once

class zRecord;
class zString;

// The application's localisation lookup: a text key to its localised text.
typedef const char* (*mo_lookup_proc)(const char* key);

// How ConvertTime shows a time.
enum mo_time_type : int {
    kTimeHoursMinutesSeconds = 1, // "01:02:03"
    kTimeMinutesSeconds = 2,      // "02:03"
    kTimeWords = 3,               // "1 hour, 2 minutes, 3 seconds"
};

// Localised unit words for kTimeWords; a unit whose two words are not both
// present is left out.
struct mo_localized_time_strings {
    const char* hours;
    const char* hour;
    const char* minutes;
    const char* minute;
    const char* seconds;
    const char* second;
};

// Small services shared by the output, replay and device code. Stateless.
class moUtils {
public:
    // Formats a time given in microseconds. Any other type leaves out empty.
    static void ConvertTime(long long microseconds, zString& out, mo_time_type type,
                            const mo_localized_time_strings* words, bool force);
    // One line describing an encoder preset's enabled video and audio
    // formats; -22 without a lookup, -1027 (with the "encoder_no_settings"
    // text) when neither is present.
    static int CreateEncoderSummary(const zRecord& preset, zString& out, mo_lookup_proc lookup);

    // Readable names of capture devices' USB ids; 0 or null when unknown.
    static unsigned USBVendorStringToID(const char* name);
    static const char* USBVendorIDToString(unsigned vendorID);
    static const char* USBProductIDToString(unsigned vendorID, unsigned productID);

    // Whether the output flags allow the video codec; flags 0 allow every codec.
    static bool IsVideoCodecEnabledWithFlags(unsigned flags, const char* codecName);
};
