// The plug-in object of the still-picture plug-in and the entry points the
// plug-in loader binds by name.
#include "CoreGraphicsMovie.h"
#include "jigXIPluginInfo.h"
#include "moXIMovieFile.h"
#include "xCUnknown.h"
#include "zRecord.h"

#define IMAGRIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
constexpr int kNotMine = -1254;    // the file is not a picture: the registry asks the next plug-in
constexpr int kNotSupported = -28; // writing and summaries
constexpr const char* kKeySetting = "picture_key";
} // namespace

class Imagrin_Files : public moXIMovieFile, public jigXIPluginInfo, public xCUnknown {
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

    int LoadMovie(const char* path, moMovie** out, const zRecord& settings, moAppFunctions&) override {
        if (!out || !CoreGraphicsMovie::IsPictureExtension(path)) return kNotMine;
        auto* movie = new CoreGraphicsMovie;
        movie->SetKeyText(settings.AsCString(kKeySetting, nullptr));
        const int result = movie->Load(path);
        if (result != 0) {
            movie->Release();
            return result;
        }
        *out = movie;
        return 0;
    }
    int CreateMovie(moMovie**) override { return kNotSupported; }
    bool SupportsCreateMovie() const override { return false; }
    bool SupportsOutput(const zRecord&) const override { return false; }
    int GenerateDestinationSummaryString(zString&, const moOutputAccessor&, mo_lookup_proc, const zRecord*,
                                         bool) override {
        return kNotSupported;
    }
    int GenerateSummaryString(const zRecord&, zString&, mo_lookup_proc) override { return kNotSupported; }
    int GetEstimatedBitRate(const zRecord&, int*) override { return kNotSupported; }
    unsigned FormatID() const override { return CoreGraphicsMovie::kFormatID; }
    const char* FormatName() const override { return "Imagrin"; }
};

IMAGRIN_EXPORT int jigPlugin_Startup(void** context) {
    if (!context) return -1;
    *context = static_cast<xCUnknown*>(new Imagrin_Files);
    return 0;
}

IMAGRIN_EXPORT void jigPlugin_Shutdown(void* context) {
    if (context) static_cast<xCUnknown*>(context)->Concrete_Release();
}

IMAGRIN_EXPORT int jigPlugin_QueryInterface(void* context, const char* name, void** out) {
    if (!context) return -1;
    return static_cast<xCUnknown*>(context)->Concrete_QueryInterface(name, out);
}
