#pragma once

#include "moUtils.h"
#include "xIUnknown.h"

class moAppFunctions;
class moMovie;
class moOutputAccessor;
class zRecord;
class zString;

// What every movie-file plug-in answers to the interface name
// "moXIMovieFile": it opens media files of its kind and creates the writable
// movies of its format. The operations keep this order: plug-ins built
// elsewhere depend on it.
class moXIMovieFile : public xIUnknown {
public:
    // Opens the path as a readable movie (one reference for the caller);
    // -1254 when the file is not of this plug-in's kind.
    virtual int LoadMovie(const char* path, moMovie** out, const zRecord& settings, moAppFunctions& app) = 0;
    // A new writable movie (one reference for the caller).
    virtual int CreateMovie(moMovie** out) = 0;
    virtual bool SupportsCreateMovie() const = 0;
    // Whether the plug-in can serve the output the settings describe.
    virtual bool SupportsOutput(const zRecord& output) const = 0;
    // One line of text describing a destination.
    virtual int GenerateDestinationSummaryString(zString& out, const moOutputAccessor& output,
                                                 mo_lookup_proc lookup, const zRecord* settings,
                                                 bool flag) = 0;
    // One line of text describing an encoder preset.
    virtual int GenerateSummaryString(const zRecord& preset, zString& out, mo_lookup_proc lookup) = 0;
    virtual int GetEstimatedBitRate(const zRecord& preset, int* out) = 0;
    virtual unsigned FormatID() const = 0;
    // Owned by the plug-in; valid while it stays loaded.
    virtual const char* FormatName() const = 0;
};
