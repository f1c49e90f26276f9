#include "moFiles.h"

#include "jigIterator.h"
#include "jigManager.h"
#include "moFormatsIterator.h"
#include "moXIMovieFile.h"

#include <atomic>
#include <cstring>

namespace {

constexpr const char* kMovieFileInterface = "moXIMovieFile";

constexpr int kNullArgument = -22;
constexpr int kNoInterface = -31;
constexpr int kNoManager = -1014;
constexpr int kNoPluginAsked = -1015;
constexpr int kNoSuchFormatName = -1016;
constexpr int kNotCreated = -1017;
constexpr int kNullFormatName = -1018;
constexpr int kNoFormatID = -1020;
constexpr int kNotOfThisKind = -1254;

// Given once at start-up, read from any thread afterwards.
std::atomic<jigManager*> gManager{nullptr};

// Holds one reference to a plug-in's interface and releases it at the end of
// each step of a search, however the step ends.
class MovieFileRef {
public:
    MovieFileRef() = default;
    MovieFileRef(const MovieFileRef&) = delete;
    MovieFileRef& operator=(const MovieFileRef&) = delete;
    ~MovieFileRef() {
        if (fFile) fFile->Release();
    }
    moXIMovieFile* operator->() const { return fFile; }
    explicit operator bool() const { return fFile != nullptr; }
    // Hands the reference on.
    moXIMovieFile* Take() {
        moXIMovieFile* file = fFile;
        fFile = nullptr;
        return file;
    }
    void Reset(moXIMovieFile* file) {
        if (fFile) fFile->Release();
        fFile = file;
    }

private:
    moXIMovieFile* fFile = nullptr;
};

// Calls visit(file) for each movie-file plug-in, in the manager's order, with
// its interface held for the call; a plug-in that hands out no interface is
// passed over. visit answers true to stop.
template <class Visit> void ForEachMovieFile(jigManager& manager, Visit&& visit) {
    jigIterator plugins(manager, kMovieFileInterface);
    for (plugins.Init(); !plugins.Done(); plugins.Next()) {
        void* found = nullptr;
        // A refusal hands out no reference, whatever it left in found.
        if (plugins.GetInterface(&found) != 0 || !found) continue;
        MovieFileRef file;
        file.Reset(static_cast<moXIMovieFile*>(found));
        if (visit(file)) return;
    }
}

// Exact, case-sensitive; a missing name matches nothing.
bool SameFormatName(const char* a, const char* b) {
    return a && b && std::strcmp(a, b) == 0;
}

} // namespace

int moFiles::LoadAddons(jigManager& manager) {
    gManager.store(&manager);
    return 0;
}

int moFiles::LoadFile(const char* path, moMovie** out, const zRecord& settings, moAppFunctions& app) {
    if (!out) return kNullArgument;
    jigManager* manager = gManager.load();
    if (!manager) return kNoManager;
    *out = nullptr;
    int result = kNoPluginAsked;
    ForEachMovieFile(*manager, [&](MovieFileRef& file) {
        result = file->LoadMovie(path, out, settings, app);
        // Any answer but "not mine" ends the search, failures included.
        return result != kNotOfThisKind;
    });
    return result;
}

int moFiles::CreateMovieWithName(moMovie** out, const char* formatName) {
    if (!formatName) return kNullFormatName;
    unsigned id = 0;
    const int result = GetFormatID(formatName, &id);
    if (result != 0) return result;
    return CreateMovie(out, id);
}

int moFiles::CreateMovie(moMovie** out, unsigned formatID) {
    if (!out) return kNullArgument;
    jigManager* manager = gManager.load();
    if (!manager) return kNoManager;
    *out = nullptr;
    int result = kNotCreated;
    ForEachMovieFile(*manager, [&](MovieFileRef& file) {
        if (file->FormatID() != formatID) return false;
        if (file->CreateMovie(out) != 0) return false;
        result = 0;
        return true;
    });
    return result;
}

int moFiles::GetFormatID(const char* name, unsigned* id) {
    if (!id) return kNullArgument;
    jigManager* manager = gManager.load();
    if (!manager) return kNoManager;
    *id = 0;
    ForEachMovieFile(*manager, [&](MovieFileRef& file) {
        if (SameFormatName(file->FormatName(), name)) *id = file->FormatID();
        // A plug-in that shares the name but answers id 0 does not end the search.
        return *id != 0;
    });
    return *id != 0 ? 0 : kNoFormatID;
}

int moFiles::GetMovieFileInterface(const char* name, moXIMovieFile** out) {
    if (!name || !out) return kNullArgument;
    jigManager* manager = gManager.load();
    if (!manager) return kNoManager;
    *out = nullptr;
    ForEachMovieFile(*manager, [&](MovieFileRef& file) {
        if (!SameFormatName(file->FormatName(), name)) return false;
        *out = file.Take();
        return true;
    });
    return *out ? 0 : kNoSuchFormatName;
}

bool moFiles::IsOutputSupported(const char* formatName, const zRecord& output) {
    moXIMovieFile* found = nullptr;
    if (GetMovieFileInterface(formatName, &found) != 0 || !found) return false;
    MovieFileRef file;
    file.Reset(found);
    return file->SupportsOutput(output);
}

int moFiles::QueryInterface(const char* interfaceName, void** out) {
    jigManager* manager = gManager.load();
    if (!manager) return kNoManager;
    jigIterator plugins(*manager, interfaceName);
    if (plugins.Init() != 0) {
        if (out) *out = nullptr;
        return kNoInterface;
    }
    return plugins.GetInterface(out);
}

moFormatsIterator* moFiles::CreateFormatIterator() {
    jigManager* manager = gManager.load();
    return new moFormatsIterator(manager ? new jigIterator(*manager, kMovieFileInterface) : nullptr);
}
