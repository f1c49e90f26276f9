#pragma once

// Hands URLs and files to the desktop's handlers (the default browser, the
// file manager). Main thread only.
class akWorkspace {
public:
    // True when a handler took the URL. URLs without a scheme are refused.
    static bool OpenURL(const char* url);
};
