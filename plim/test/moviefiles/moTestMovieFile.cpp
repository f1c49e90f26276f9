// A movie-file plug-in for the registry tests, built in several variants by
// compile definitions:
//   MOTEST_NAME           its name, in every event it records
//   MOTEST_FORMAT_NAME    what FormatName answers (null when left out)
//   MOTEST_FORMAT_ID      what FormatID answers (0 by default)
//   MOTEST_LOAD_RESULT    what LoadMovie answers (-1254 by default); 0 opens a movie
//   MOTEST_CREATE_RESULT  what CreateMovie answers (-28 by default); 0 makes a movie
//   MOTEST_CAN_CREATE     what SupportsCreateMovie answers (0 by default)
//   MOTEST_OUTPUT_TYPE    SupportsOutput is true for output records of this 'mOyp' only
//   MOTEST_EXTRA          one more interface name its movie-file object answers
//   MOTEST_NO_INTERFACE   says it offers "moXIMovieFile" but never hands it out
// Events go to motest_Record, which the test program exports: "acquire N" and
// "release N" for each reference of the movie-file interface handed out and
// given back, "load N <path> <tag> <draw>", "create N", "supports N",
// "movie N" and "movie gone N" for the movies it makes.
#include "jigXIPluginInfo.h"
#include "moAppFunctions.h"
#include "moMovie.h"
#include "moXIMovieFile.h"
#include "xCUnknown.h"
#include "zRecord.h"
#include "zString.h"

#include <cstring>
#include <string>

#ifndef MOTEST_FORMAT_NAME
#define MOTEST_FORMAT_NAME nullptr
#endif
#ifndef MOTEST_FORMAT_ID
#define MOTEST_FORMAT_ID 0
#endif
#ifndef MOTEST_LOAD_RESULT
#define MOTEST_LOAD_RESULT -1254
#endif
#ifndef MOTEST_CREATE_RESULT
#define MOTEST_CREATE_RESULT -28
#endif
#ifndef MOTEST_CAN_CREATE
#define MOTEST_CAN_CREATE 0
#endif

#define MOTEST_EXPORT extern "C" __attribute__((visibility("default")))

extern "C" void motest_Record(const char* event);

namespace {

void Record(const std::string& what, const std::string& detail = "") {
    std::string event = what + " " + MOTEST_NAME;
    if (!detail.empty()) event += " " + detail;
    motest_Record(event.c_str());
}

class TestMovie : public moMovie {
public:
    TestMovie() { Record("movie"); }
    ~TestMovie() override { Record("movie gone"); }

    unsigned CountTracks() const override { return 0; }
    int TrackInformation(unsigned, moMediaRecord&) override { return kErrNotSupported; }
    unsigned FormatID() const override { return MOTEST_FORMAT_ID; }
    const char* FormatName() const override { return MOTEST_NAME; }
    int GetDescription(zRecord&) override { return 0; }
    int GetFileExtension(unsigned, zString&) override { return kErrNotSupported; }
};

class MovieFile : public moXIMovieFile, public xCUnknown {
public:
    int QueryInterface(const char* name, void** out) override { return Concrete_QueryInterface(name, out); }
    int AddRef() override { return Concrete_AddRef(); }
    int Release() override {
        Record("release");
        return Concrete_Release();
    }

    int Concrete_QueryInterface(const char* name, void** out) override {
        if (!Answers(name)) return xCUnknown::Concrete_QueryInterface(name, out);
        if (out) Record("acquire");
        return GetInterface(static_cast<moXIMovieFile*>(this), out);
    }

    int LoadMovie(const char* path, moMovie** out, const zRecord& settings, moAppFunctions& app) override {
        const int drawn = app.DrawPlimResourceImage(1, nullptr, 0, 0, 0, 0);
        Record("load", std::string(path ? path : "(null)") + " " +
                           std::to_string(settings.AsInt32("motest_tag", 0)) + " " + std::to_string(drawn));
        if (MOTEST_LOAD_RESULT != 0) return MOTEST_LOAD_RESULT;
        *out = new TestMovie;
        return 0;
    }
    int CreateMovie(moMovie** out) override {
        Record("create");
        if (MOTEST_CREATE_RESULT != 0) return MOTEST_CREATE_RESULT;
        *out = new TestMovie;
        return 0;
    }
    bool SupportsCreateMovie() const override { return MOTEST_CAN_CREATE != 0; }
    bool SupportsOutput(const zRecord& output) const override {
        Record("supports");
#ifdef MOTEST_OUTPUT_TYPE
        return output.AsInt32(z4CC("mOyp"), 0) == MOTEST_OUTPUT_TYPE;
#else
        (void)output;
        return false;
#endif
    }
    int GenerateDestinationSummaryString(zString& out, const moOutputAccessor&, mo_lookup_proc,
                                         const zRecord*, bool) override {
        out = MOTEST_NAME;
        return 0;
    }
    int GenerateSummaryString(const zRecord&, zString& out, mo_lookup_proc) override {
        out = MOTEST_NAME;
        return 0;
    }
    int GetEstimatedBitRate(const zRecord&, int* out) override {
        if (out) *out = 0;
        return 0;
    }
    unsigned FormatID() const override {
        return MOTEST_FORMAT_ID;
    }
    const char* FormatName() const override {
        return MOTEST_FORMAT_NAME;
    }

    static bool Answers(const char* name) {
        if (!name) return false;
        if (std::strcmp(name, "moXIMovieFile") == 0) return true;
#ifdef MOTEST_EXTRA
        if (std::strcmp(name, MOTEST_EXTRA) == 0) return true;
#endif
        return false;
    }
};

class PluginInfo : public jigXIPluginInfo, public xCUnknown {
public:
    PluginInfo() : fMovieFile(new MovieFile) {}
    ~PluginInfo() override {
        // Our own reference; every one handed out came back before shut-down.
        fMovieFile->Concrete_Release();
    }

    XCUNKNOWN_FORWARD_IUNKNOWN

    int Concrete_QueryInterface(const char* name, void** out) override {
        if (name && std::strcmp(name, "jigXIPluginInfo") == 0)
            return GetInterface(static_cast<jigXIPluginInfo*>(this), out);
        if (MovieFile::Answers(name)) {
#ifdef MOTEST_NO_INTERFACE
            if (out) {
                *out = nullptr;
                return -1;
            }
            return 0;
#else
            return fMovieFile->Concrete_QueryInterface(name, out);
#endif
        }
        return xCUnknown::Concrete_QueryInterface(name, out);
    }

    int Info(const char** name, const char** author, const char** rights) override {
        if (name) *name = MOTEST_NAME;
        if (author) *author = "Registry Tests";
        if (rights) *rights = "No rights reserved";
        return 0;
    }
    int Version(const char** text, unsigned int* major, unsigned int* minor, unsigned int* bugfix) override {
        if (text) *text = "1.0.0";
        if (major) *major = 1;
        if (minor) *minor = 0;
        if (bugfix) *bugfix = 0;
        return 0;
    }

private:
    MovieFile* fMovieFile;
};

} // namespace

MOTEST_EXPORT int jigPlugin_Startup(void** context) {
    *context = new PluginInfo;
    return 0;
}

MOTEST_EXPORT void jigPlugin_Shutdown(void* context) {
    if (context) static_cast<PluginInfo*>(context)->Release();
}

MOTEST_EXPORT int jigPlugin_QueryInterface(void* context, const char* name, void** out) {
    return static_cast<PluginInfo*>(context)->Concrete_QueryInterface(name, out);
}
