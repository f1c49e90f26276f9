#pragma once

class zString;

// The abstract directory lister. Every operation answers 0 or -1; the end of a
// listing is -1 as well.
class zDirectory {
public:
    // Entry attribute bits filled by GetNextFile.
    enum : unsigned { kIsDirectory = 1 };

    virtual ~zDirectory();

    virtual int Create(const char* path) = 0;
    virtual int Delete(const char* path) = 0;
    virtual int Open(const char* path) = 0;
    virtual int Restart() = 0;
    virtual int GetNextFile(zString& name, unsigned* attributes, bool fullPath) = 0;
    virtual int Close() = 0;

    // Reads on from the current listing position to the entry numbered `index`
    // among those whose attributes share no bit with `skipMask`.
    int EntryForIndex(int index, zString& name, bool fullPath, unsigned skipMask);

    // The platform's lister; the caller deletes it.
    static zDirectory* Factory();
    static bool Exists(const char* path);
    // Creates the last level of `path` when it is missing (not its parents).
    static int MakeSureExists(const char* path);
};
