#pragma once

// A dynamic library or a bundle opened by path, whose exported functions are
// found by name. Made by Factory; the caller owns the object.
class zLibrary {
public:
    virtual ~zLibrary();

    // 0 when the path opened, else -1.
    virtual int Open(const char* path) = 0;
    // Forgets what was opened; the code itself stays loaded in the process.
    virtual int Close() = 0;
    // The exported function of that name, or null.
    virtual void* Find(const char* name) = 0;
    // Why the code last failed to load, in the system loader's words (a
    // missing symbol, say); empty while nothing failed.
    virtual const char* LoadProblem() const { return ""; }
    virtual void DEBUG_Print() {}

    static zLibrary* Factory();

protected:
    zLibrary() = default;
    zLibrary(const zLibrary&) = delete;
    zLibrary& operator=(const zLibrary&) = delete;
};
