// The entry points the plug-in loader binds by name. Each movie-writer bundle
// builds this file with MW_FORMAT naming its format.
#include "mwMovieFile.h"

#define MW_EXPORT extern "C" __attribute__((visibility("default")))

MW_EXPORT int jigPlugin_Startup(void** context) {
    if (!context) return -1;
    *context = static_cast<xCUnknown*>(new mwMovieFile(mwFormat::MW_FORMAT));
    return 0;
}

MW_EXPORT void jigPlugin_Shutdown(void* context) {
    if (context) static_cast<xCUnknown*>(context)->Concrete_Release();
}

MW_EXPORT int jigPlugin_QueryInterface(void* context, const char* name, void** out) {
    if (!context) return -1;
    return static_cast<xCUnknown*>(context)->Concrete_QueryInterface(name, out);
}
