#pragma once

// The plug-in object of a movie-writer bundle: it answers "moXIMovieFile" for
// one format name and creates that format's writing movies.
#include "jigXIPluginInfo.h"
#include "moXIMovieFile.h"
#include "xCUnknown.h"

enum class mwFormat { Flash, QuickTime, WindowsMedia };

class mwMovieFile : public moXIMovieFile, public jigXIPluginInfo, public xCUnknown {
public:
    XCUNKNOWN_FORWARD_IUNKNOWN

    explicit mwMovieFile(mwFormat format) : fFormat(format) {}

    int Concrete_QueryInterface(const char* name, void** out) override;
    int Info(const char** name, const char** author, const char** rights) override;
    int Version(const char** text, unsigned* major, unsigned* minor, unsigned* bugfix) override;

    // Writers read nothing: -1254 for every path.
    int LoadMovie(const char* path, moMovie** out, const zRecord& settings, moAppFunctions& app) override;
    // "Windows Media" has no writer on this system: -28 and no movie.
    int CreateMovie(moMovie** out) override;
    bool SupportsCreateMovie() const override;
    bool SupportsOutput(const zRecord& output) const override;
    int GenerateDestinationSummaryString(zString& out, const moOutputAccessor& output, mo_lookup_proc lookup,
                                         const zRecord* settings, bool flag) override;
    int GenerateSummaryString(const zRecord& preset, zString& out, mo_lookup_proc lookup) override;
    // Bits per second of the preset's enabled tracks.
    int GetEstimatedBitRate(const zRecord& preset, int* out) override;
    unsigned FormatID() const override;
    const char* FormatName() const override;

private:
    mwFormat fFormat;
};
