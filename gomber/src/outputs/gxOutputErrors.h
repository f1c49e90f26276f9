#pragma once

class zRecord;

// The one translation of output error codes into the two texts of the output
// error alert. Every code gives both texts; texts come from the localisation
// tables, a key they lack shows as itself.
class gxOutputErrors {
public:
    // Reads "port", "destination", "output_sdk_error", "rtsp:error_code" and
    // "rtsp:error_message" and writes "first_error" (the message) and
    // "second_error" (where or which).
    static void FillErrorRecordForCode(int code, zRecord& record);

    // The two publish-point address prefixes of the live-streaming service
    // whose publishing failures get the service's own advice. Unset, they are
    // taken once from HALVANE_LIVE_SERVICE_PUBLISH_PREFIXES (two addresses
    // separated by blanks); an empty or missing prefix never matches. Two
    // nulls go back to that setting.
    static void SetServicePublishPrefixes(const char* first, const char* second);
};
