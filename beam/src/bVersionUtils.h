#pragma once

#include "bPrefs.h"

class zRecord;
class zString;

// Version texts, the update file and the upgrade decisions.
class bVersionUtils {
public:
    // 1 when a is newer than b, -1 when older, 0 when equal ("6.0" equals
    // "6.0.0", and "6,1,2" equals "6.1.2").
    static int Compare(const char* a, const char* b);
    // The first three numbers of a version text (at most 31 bytes read, parts
    // split at "." and ","); true when the first part is a number.
    static bool StringToNumbers(const char* text, int* major, int* minor, int* third);
    // The update file's "/Update/LatestVersion" and "/Update/UpdateUrl": 0 when
    // both were found, else -1 (the version may have been set).
    static int XML_ParseVersionXML(const zRecord& document, zString& version, zString& url);
    // True when no server version was seen yet or the seen one is not newer.
    static bool Upgrade_NeedServerVersion(const bPrefs::Update& prefs, const char* running);
    // True when the seen server version is newer than the running one.
    static bool Upgrade_IsNeeded(const bPrefs::Update& prefs, const char* running);
    // Upgrade_IsNeeded when automatic checking is on, else false.
    static bool Upgrade_ShouldOfferToUser(const bPrefs::Update& prefs, const char* running);
    // The text that tells when the last check was.
    static const char* Upgrade_LastUpdateTimeAsString(const bPrefs::Update& prefs, zString& out);
    // The same for a given time of the last check and a given now (seconds since 1970).
    static const char* LastCheckText(long long checked, long long now, zString& out);
};
