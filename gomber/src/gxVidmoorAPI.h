#pragma once

// The video service's enumerations and their texts, shared by the service's
// records, its client and its dialogs.
class gxVidmoorAPI {
public:
    // Ingestion formats; -1 stands for an unrecognised format.
    enum eFormatType : int {
        kFormatUnknown = -1,
        kFormat240p = 17,
        kFormat360p = 18,
        kFormat480p = 19,
        kFormat720p = 27,
        kFormat1080p = 29,
    };
    // Privacy of a broadcast; -1 for an unrecognised status.
    enum ePrivacyStatus : int {
        kPrivacyUnknown = -1,
        kPrivacyPublic = 0,
        kPrivacyUnlisted = 1,
        kPrivacyPrivate = 2,
    };

    // "240p" ... "1080p", compared exactly; -1 for anything else (and no text).
    static int formatTypeForName(const char* name);
    // The name of a format; null for a value without one.
    static const char* nameForFormatType(int format);
    // "public", "unlisted" or "private" in any case; -1 for anything else.
    static int status_from_string(const char* text);
    // The lower-case text of a status; null outside 0 to 2.
    static const char* status_to_string(int status);
};
