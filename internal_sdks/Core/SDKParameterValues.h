#pragma once

#include "SDKParameterTemplate.h"

class SDKILibrary;

// The parameters of one source or output with their current values, bound to the plug-in library
// that values them. Getters and setters answer 0 when the parameter exists with the matching value
// type, else -1.
class SDKParameterValues : public SDKParameterTemplate {
public:
    // A deep copy of the library's template; the library is not owned.
    SDKParameterValues(SDKILibrary* library, const char* id);

    virtual void Copy(const SDKParameterValues& other);
    // A range's value truncated, or a discrete parameter's current index.
    virtual int GetInt(const char* name, int& value);
    virtual int GetFloat(const char* name, float& value);
    virtual int GetBool(const char* name, bool& value);
    virtual int GetString(const char* name, zString& value);
    virtual bool UpdateManually(const char* name);
    // A range without a bounds check, or a discrete index below the option count.
    virtual int SetInt(const char* name, int value);
    // A float range's value only when within its bounds.
    virtual int SetFloat(const char* name, float value);
    virtual int SetBool(const char* name, bool value);
    virtual int SetString(const char* name, const char* value);
    virtual int OpenExternalGuiDialog(int dialogIndex);
    // Sends every value to the plug-in.
    virtual int UpdateSource();
    // Asks the plug-in for dynamic options and current values.
    virtual int UpdateValues();
    // Sends one value to the plug-in.
    virtual int UpdateParameter(const char* name);
    virtual int GetValidParameterValues(zRecord& reply);
    virtual int QueryDynamicParameters();
    virtual int GetErrorMessage(const char* language, int code, zString& text);

    const char* ID() const { return fId.Str(); }
    SDKILibrary* Library() const { return fLibrary; }

protected:
    zString fId;
    SDKILibrary* fLibrary;
};
