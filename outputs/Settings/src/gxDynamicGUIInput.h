#pragma once

#include "gxPartnerTitles.h"
#include "zRecordable.h"
#include "zString.h"

// One input the partner's settings window asks for; its value goes to the
// channel discovery request.
class gxDynamicGUIInput : public zRecordable {
public:
    explicit gxDynamicGUIInput(const char* language) : fLanguage(language) {}
    int Read(const zRecord& record, unsigned index = 0) override;
    int Write(zRecord&, bool = false) override { return -1; }

    const char* GetTitle() const;
    const char* GetName() const { return fName.Str(); }
    const char* GetValue() const { return fValue.Str(); }
    void SetValue(const char* value) { fValue = value ? value : ""; }
    const char* GetDefaultValue() const { return fDefault.Str(); }
    bool IsRequired() const { return fRequired; }
    bool IsNumeric() const { return fNumeric; }
    int TextLimit() const { return fTextLimit; }
    int Width() const { return fWidth; }

private:
    zString fLanguage;
    gxPartnerTitles fTitles;
    zString fName, fValue, fDefault;
    bool fNumeric = false;
    bool fRequired = false;
    int fTextLimit = 0;
    int fWidth = 0;
};
