#pragma once

class zRecord;

// The GUI descriptions of the movie-writer plug-in bundle.
class FlashUtils {
public:
    static constexpr const char* kBundleID = "com.quor.flash";
    // The parsed description (the caller deletes it), or null without the bundle or the file.
    static zRecord* LoadGUI(const char* pluginsPath, const char* fileName);
};
