// The plug-in object of the media-file plug-in and the entry points the
// plug-in loader binds by name.
#include "KIVMediaPlayer.h"
#include "KIVMovie.h"
#include "jigXIPluginInfo.h"
#include "moXIMovieFile.h"
#include "xCUnknown.h"
#include "zFSPath.h"
#include "zRecord.h"

#include <strings.h>

#define KIV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The extension: the text after the last '.' of the last path component, "" without one.
const char* Extension(const char* path) {
    const char* leaf = path;
    for (const char* p = path; *p; p++)
        if (*p == '/') leaf = p + 1;
    const char* dot = nullptr;
    for (const char* p = leaf; *p; p++)
        if (*p == '.') dot = p;
    return dot ? dot + 1 : "";
}

bool IsPlayableExtension(const char* extension) {
    static const char* const kExtensions[] = {"mp4", "mov",     "m4v", "mp3", "aiff",
                                              "aif", "hreplay", "wav", "psd"};
    for (const char* known : kExtensions)
        if (strcasecmp(extension, known) == 0) return true;
    return false;
}

} // namespace

class kiv_files : public moXIMovieFile, public jigXIPluginInfo, public xCUnknown {
public:
    XCUNKNOWN_FORWARD_IUNKNOWN

    int Concrete_QueryInterface(const char* name, void** out) override {
        if (CompareInterfaceName(name, "jigXIPluginInfo"))
            return GetInterface(static_cast<jigXIPluginInfo*>(this), out);
        if (CompareInterfaceName(name, "moXIMovieFile"))
            return GetInterface(static_cast<moXIMovieFile*>(this), out);
        return xCUnknown::Concrete_QueryInterface(name, out);
    }

    int Info(const char** name, const char** author, const char** rights) override {
        if (name) *name = "Name";
        if (author) *author = "Author";
        if (rights) *rights = "Rights";
        return 0;
    }
    int Version(const char** text, unsigned* major, unsigned* minor, unsigned* bugfix) override {
        if (text) *text = "Version";
        if (major) *major = 666;
        if (minor) *minor = 667;
        if (bugfix) *bugfix = 668;
        return 0;
    }

    int LoadMovie(const char* path, moMovie** out, const zRecord& settings, moAppFunctions& app) override {
        if (!path || !out) return kiv_result::kNotMine;
        const char* extension = Extension(path);
        fSettings.MakeEmpty();
        fSettings.Copy(settings, true, false);
        if (!IsPlayableExtension(extension)) return kiv_result::kNotMine;
        auto* movie = new KIVMovie(fSettings, app);
        if (movie->Initialize(path) != 0) {
            movie->Release();
            return kiv_result::kNotMine;
        }
        *out = movie;
        return 0;
    }
    int CreateMovie(moMovie**) override { return kiv_result::kNotSupported; }
    bool SupportsCreateMovie() const override { return false; }
    bool SupportsOutput(const zRecord&) const override { return false; }
    int GenerateDestinationSummaryString(zString&, const moOutputAccessor&, mo_lookup_proc, const zRecord*,
                                         bool) override {
        return kiv_result::kNotSupported;
    }
    int GenerateSummaryString(const zRecord&, zString&, mo_lookup_proc) override {
        return kiv_result::kNotSupported;
    }
    int GetEstimatedBitRate(const zRecord&, int*) override { return kiv_result::kNotSupported; }
    unsigned FormatID() const override { return 30; }
    const char* FormatName() const override { return "mp4"; }

private:
    zRecord fSettings;
};

KIV_EXPORT int jigPlugin_Startup(void** context) {
    if (!context) return -1;
    *context = static_cast<xCUnknown*>(new kiv_files);
    return 0;
}

KIV_EXPORT void jigPlugin_Shutdown(void* context) {
    if (context) static_cast<xCUnknown*>(context)->Concrete_Release();
}

KIV_EXPORT int jigPlugin_QueryInterface(void* context, const char* name, void** out) {
    if (!context) return -1;
    return static_cast<xCUnknown*>(context)->Concrete_QueryInterface(name, out);
}
