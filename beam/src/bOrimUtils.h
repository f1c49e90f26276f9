#pragma once

class zRecord;
struct ePurse;

// Small GUI routines of the application base.
class bOrimUtils {
public:
    // A new record parsed from the resource file, cleared of the areas meant
    // for other systems; none when it is missing or does not parse. The
    // caller owns it.
    static zRecord* LoadXMLFileFromResources(ePurse* purse, const char* fileName);
};
