#pragma once

class SDKParameterTemplate;
class SDKParameterValues;
class zRecord;
class zString;

// A loaded plug-in library as the parameter model uses it. Ids name a source (its unique id) or
// an output. Results: 0 for success, -1 or the plug-in's own error code otherwise.
class SDKILibrary {
public:
    virtual int InitializeLibrary() = 0;
    virtual int UnitializeLibrary() = 0;
    virtual SDKParameterTemplate* GetTemplate() = 0;
    virtual void RegisterLogCallback(const char* id, void* callback, void* userData) = 0;
    virtual int SetSettings(const char* id, const zRecord& settings) = 0;
    virtual int SetSetting(const char* id, const zRecord& settings) = 0;
    virtual int GetSettings(const char* id, zRecord& settings) = 0;
    virtual int GetParameterOptionsXml(const char* id, const char* parameterName, zRecord& options) = 0;
    virtual int GetValidParameterValues(const char* id, zRecord& validValues) = 0;
    virtual int ShowCustomConfigDialog(const char* id, int dialogIndex, void* function, void* context,
                                       SDKParameterValues* values) = 0;
    virtual int GetErrorMessage(const char* id, const char* language, int code, zString& text) = 0;
    virtual ~SDKILibrary() = default;
};
