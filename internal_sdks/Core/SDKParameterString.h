#pragma once

#include "SDKParameter.h"

// A text parameter.
class SDKParameterString : public SDKParameter {
public:
    SDKParameterString();
    SDKParameterString(const SDKParameterString& other) = default;

    int Read(const zRecord& record, unsigned int index) override;
    // As a child: a "parameter" child with "name" and "value"; otherwise "value" into the record.
    int Write(zRecord& record, bool asChild) override;
    int ReadDescription(const zRecord& record, bool fromPlugin) override;
    // The language, then "EN", then "SDKParameterString::GetTitle> Missing Title".
    const char* GetTitle(const char* language) override;
    int Count() const override { return 1; }
    SDKParameter* Clone() const override { return new SDKParameterString(*this); }
    virtual void Copy(const SDKParameterString& other) { *this = other; }

    const char* GetValue() const { return fValue.Str(); }
    void SetValue(const char* value) { fValue = value ? value : ""; }

protected:
    SDKParameterString& operator=(const SDKParameterString& other);

    zString fValue;
    SDKTitleMap fTitles;
};
