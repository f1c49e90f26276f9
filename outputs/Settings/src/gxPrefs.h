#pragma once

#include "bPrefs.h"

class zKeyValueRecord;
class zString;
template <class T> class zList;

// The application's own groups of the preferences record: cached partner
// destination documents, visibility lists of destinations and presets, user
// destinations, source-SDK settings and the source settings window size.
class gxPrefs : public bPrefs {
public:
    using bPrefs::bPrefs;

    int SetAffiliateCache(const char* data);
    const char* GetAffiliateCache(const char* def, char (*buffer)[64] = nullptr);

    // The key enciphers cached documents; it is the caller's (a product setting
    // joined with the machine's hardware address).
    void GetCachedDestinationDoc(const char* name, zString& out, const char* key);
    void SetCachedDestinationDoc(const char* name, zString& document, float version, const char* key);
    float GetDestinationDocVersion(const char* name);

    void SetDestinationVisibilityState(const char* name, bool shown);
    bool DestinationIsVisible(const char* name);
    bool DestinationVisibilityWasSet(const char* name);
    int GetVisibilityCount();
    bool IsPresetVisible(const char* name);
    void SetPresetVisiblityState(const char* name, bool shown);

    void AddUserDestination(const char* name);
    void RemoveUserDestination(const char* name);
    void GetUserDestinationList(zList<const char*>& out);

    int SaveSDKSourceSettings(const char* device, const char* source, const zRecord& settings);
    int LoadSDKSourceSettings(const char* device, const char* source, zRecord& out);
    void GetSourceSettingsDimensions(int& width, int& height);

private:
    // The key/value record of a group; false when it is missing or unreadable.
    bool read_pairs(const char* group, zKeyValueRecord& pairs, bool create);
    void write_pairs(const char* group, zKeyValueRecord& pairs);
    zRecord* find_source(const char* device, const char* source, zRecord** deviceOut);
};
