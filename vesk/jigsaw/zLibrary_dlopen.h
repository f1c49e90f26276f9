#pragma once

#include "zLibrary.h"

#include <string>

struct zLibraryBundle;

// The shared-library loader. A path ending in ".so" is a dynamic library whose
// symbols join the process's global scope; a path ending in ".bundle" is a
// bundle folder whose code, Contents/Linux/<Name>.so, is loaded when the first
// function is looked up. Any other extension (case matters) does not open.
class zLibrary_dlopen : public zLibrary {
public:
    // Extensions accepted by Open.
    static const char* const kDynamicLibraryExtension;
    static const char* const kBundleExtension;

    zLibrary_dlopen();
    ~zLibrary_dlopen() override;

    int Open(const char* path) override;
    int Close() override;
    void* Find(const char* name) override;
    const char* LoadProblem() const override;

private:
    void* fHandle = nullptr;
    zLibraryBundle* fBundle = nullptr;
    std::string fProblem;
};
