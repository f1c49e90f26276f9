#pragma once

#include <string>

// The deployment settings of the video service: its API endpoint, developer
// key, OAuth 2.0 endpoints, client identifier and secret, scope and the
// address of its live-events web page. Each is read from its environment
// variable (the name beside it) the first time it is asked for; Set replaces
// it for the process. None has a built-in value: an empty endpoint makes every
// request fail at once.
class gxVidmoorSettings {
public:
    enum Key : int {
        kAPIEndpoint,   // HALVANE_VIDMOOR_API_URL, e.g. "https://host[:port]"
        kDeveloperKey,  // HALVANE_VIDMOOR_DEVELOPER_KEY
        kAuthorizeURL,  // HALVANE_VIDMOOR_OAUTH_AUTHORIZE_URL
        kTokenURL,      // HALVANE_VIDMOOR_OAUTH_TOKEN_URL
        kClientID,      // HALVANE_VIDMOOR_CLIENT_ID
        kClientSecret,  // HALVANE_VIDMOOR_CLIENT_SECRET
        kScope,         // HALVANE_VIDMOOR_OAUTH_SCOPE
        kLiveEventsURL, // HALVANE_VIDMOOR_LIVE_EVENTS_URL
        kKeyCount
    };

    static std::string Get(Key key);
    static void Set(Key key, const char* value);
    // Forgets every value set, so the environment is read again.
    static void Reset();
    static const char* VariableName(Key key);
};
