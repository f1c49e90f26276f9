#pragma once

class jigManager;
class moAppFunctions;
class moFormatsIterator;
class moMovie;
class moXIMovieFile;
class zRecord;

// The registry over the movie-file plug-ins: the plug-ins of the process-wide
// plug-in manager that answer "moXIMovieFile". Every search asks them in the
// manager's order. No lock of its own: the manager is given once at start-up
// and only read afterwards. Until then every search answers -1014.
class moFiles {
public:
    // Keeps the manager (not owned) for every later call.
    static int LoadAddons(jigManager& manager);

    // Opens a media file with the first plug-in that takes it; -1254 when
    // every plug-in declined it, -1015 when there was none to ask.
    static int LoadFile(const char* path, moMovie** out, const zRecord& settings, moAppFunctions& app);
    // A new writable movie of the named format; -1018 for a null name.
    static int CreateMovieWithName(moMovie** out, const char* formatName);
    // A new writable movie from a plug-in of that format id; -1017 when none made one.
    static int CreateMovie(moMovie** out, unsigned formatID);
    // The first non-zero id of a plug-in with that exact name; -1020 when none.
    static int GetFormatID(const char* name, unsigned* id);
    // The plug-in of that exact format name, with a reference for the caller; -1016 when none.
    static int GetMovieFileInterface(const char* name, moXIMovieFile** out);
    // False when no plug-in has that format name.
    static bool IsOutputSupported(const char* formatName, const zRecord& output);
    // The first plug-in's answer to an interface name (with its reference); -31 when none answers.
    static int QueryInterface(const char* interfaceName, void** out);
    // Delete it with moFormatsIterator::Delete.
    // Before LoadAddons the iterator lists nothing.
    static moFormatsIterator* CreateFormatIterator();
};
