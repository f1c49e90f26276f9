#pragma once

class eDialogOptions;
class zRecord;
class zString;

// Requests to the Riverlet streaming service's API. Each request sends one
// JSON object (percent-encoded in the URL of a GET) on a background HTTP
// thread of its own and returns at once; the answer arrives later at the
// observer as a copy of the what-record with the HTTP answer record appended
// ("response" or "error"). ParseResponse turns such a message into the parsed
// answer or into the localisation keys of an error alert.
class gxRiverletAPI {
public:
    static const char* const kUserAgent;
    static constexpr int kTimeoutSeconds = 5;
    // The message keys an alert gets.
    static const char* const kErrCannotConnect;
    static const char* const kErrTryAgainLater;

    // The host (and port) of the service's API, a setting of the deployment
    // ("riverletAPIHost" of the application information). Without one every
    // request fails at once as one whose URL is not http or https.
    static void SetAPIHost(const char* host);
    static const char* APIHost(zString& out);

    static void startRequest(int observerId, const zRecord& whatRecord, const char* url,
                             const zRecord& params);
    static void startRequest(int observerId, unsigned what, const char* url, const zRecord& params);

    static void GetChannelsByLogin(int observerId, unsigned what, const char* brandId, const char* userName,
                                   const char* password);
    static void GetAvailableEventsOfUser(int observerId, unsigned what, const char* userId);
    static void GetServer(int observerId, unsigned what, const char* brandId, const char* channelCode,
                          const char* sessionId);
    static void RefreshSession(int observerId, unsigned what, const char* brandId, const char* sessionId);
    static void Logout(int observerId, unsigned what, const char* brandId, const char* sessionId);

    // True when the service reports success; the answer then holds the parsed
    // JSON object. Otherwise the options' message and informative keys say why.
    static bool ParseResponse(const zRecord& message, zRecord& answer, eDialogOptions& options);

    // The JSON object of the parameters' non-empty variables, in their order.
    static const char* BuildJSONObject(zString& out, const zRecord& params);
    // The URL (ending in "/") followed by the percent-encoded JSON object.
    static const char* BuildRequestURL(zString& out, const char* url, const zRecord& params);
    // The key of a publishing server in a session's server list: what follows
    // the last "/" of its URL (empty without one).
    static const char* ServerKey(zString& out, const char* serverUrl);
};
