#pragma once

#include "SDKCore.h"

// A named, titled marker of a parameter, such as "update_manually".
class SDKParameterAttribute {
public:
    SDKParameterAttribute() = default;
    SDKParameterAttribute(const SDKParameterAttribute& other) = default;
    virtual ~SDKParameterAttribute() = default;

    // An "attribute" element: "name" is required (-1 without it), its children are the titles.
    virtual int ReadDescription(const zRecord& record);
    virtual const char* GetName() const { return fName.Str(); }
    // The language, then "EN", then a "Missing Title" text.
    virtual const char* GetTitle(const char* language);
    virtual void Copy(const SDKParameterAttribute& other);

private:
    zString fName;
    SDKTitleMap fTitles;
    zString fMessage;
};
