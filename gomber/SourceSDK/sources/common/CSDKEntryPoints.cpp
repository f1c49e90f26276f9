// The entry points that every source plug-in exports from its common code. Compiled into each
// plug-in's bundle itself, so that they stay exported when the libraries' symbols are hidden.

#include "CSDK.h"

HVP_EXPORT void HVP_RegisterLocalizeStringCallback(HVP_LocalizeStringCallback callback) {
    CSDK::CommonSDKVariables* common = CSDK::variables(true);
    std::lock_guard<std::recursive_mutex> hold(common->localizeLock);
    common->localize = callback;
}

HVP_EXPORT void HVP_RegisterPreferenceCallback(HVP_GetPreferenceCallback get, HVP_SetPreferenceCallback set,
                                               void* context) {
    CSDK::CommonSDKVariables* common = CSDK::variables(true);
    std::lock_guard<std::recursive_mutex> hold(common->preferenceLock);
    common->getPreference = get;
    common->setPreference = set;
    common->preferenceContext = context;
}
