#pragma once

#include "SDKCore.h"
#include "zRecordable.h"

#include <map>
#include <memory>

class SDKParameter;
class SDKParameterDiscrete;
class SDKParameterRangeBool;
class SDKParameterString;

// A plug-in's description: names, versions, library and its parameters by name.
class SDKParameterTemplate : public zRecordable {
public:
    using ParameterMap = std::map<zString, std::unique_ptr<SDKParameter>>;

    SDKParameterTemplate();
    SDKParameterTemplate(const SDKParameterTemplate&) = delete;
    SDKParameterTemplate& operator=(const SDKParameterTemplate&) = delete;
    ~SDKParameterTemplate() override;

    // A settings element: each "parameter" child read by its parameter. 0, or the failing
    // parameter's result (-1 for a name the template does not hold); what was read stays.
    int Read(const zRecord& record, unsigned int index) override;
    // Tags the record "settings" and appends every parameter that is neither display only nor
    // updated manually, in name order.
    int Write(zRecord& record, bool append) override;
    // Replaces this template's fields by deep copies of the other's.
    virtual void Copy(const SDKParameterTemplate& other);
    // The root of a description: 0, kSkippedChildren when some children were passed over, -1.
    virtual int ReadDescription(const zRecord& record);
    // The parameter name of a "parameter" element: 0; kKindUnknown for any other element.
    virtual int TagNameToParamName(const zRecord& record, zString& name);
    // A copy of the same class, or null for another class.
    virtual SDKParameter* CreateParameterCopy(const SDKParameter& parameter);
    // Tags the record "settings" and appends that one parameter; -1 for a name not held.
    virtual int WriteSingleParameter(zRecord& record, const char* name);
    // Appends every parameter.
    int WriteAll(zRecord& record);

    const zRecord& GetDescriptionRecord() const { return *fDescription; }
    const char* GetVendorName() const { return fVendorName.Str(); }
    const char* GetPluginName() const { return fPluginName.Str(); }
    const char* GetPluginVersion() const { return fPluginVersion.Str(); }
    float GetSdkVersion() const { return fSdkVersion; }
    const char* GetMaximumHalvaneVersion() const { return fMaximumHostVersion.Str(); }
    const char* GetMinimumHalvaneVersion() const { return fMinimumHostVersion.Str(); }
    const char* GetLibraryName() const { return fLibraryName.Str(); }

    SDKParameterRangeBool* GetRangeBoolParameter(const char* name) const;
    SDKParameterDiscrete* GetDiscreteParameter(const char* name) const;
    SDKParameterString* GetStringParameter(const char* name) const;
    bool HaveParameter(const char* name) const;
    SDKParameter* GetParameter(const char* name) const;
    // The kind, kKindUnknown when absent.
    int GetParameterType(const char* name) const;
    // -1 when absent.
    int GetValueType(const char* name) const;
    bool ParameterIsDynamic(const char* name) const;
    bool ParameterIsGlobal(const char* name) const;
    bool ParameterDisplayOnly(const char* name) const;
    const ParameterMap& Parameters() const { return fParameters; }

protected:
    // Makes and reads a parameter of a "parameter" element: 0 and stored, 1 dropped, -1 when
    // the description fails as a whole.
    int read_parameter(const zRecord& element);

    ParameterMap fParameters;
    zString fVendorName;
    zString fPluginName;
    zString fPluginVersion;
    float fSdkVersion = 0;
    zString fMaximumHostVersion;
    zString fMinimumHostVersion;
    zString fLibraryName;
    std::unique_ptr<zRecord> fDescription;
};
