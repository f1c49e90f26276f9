#pragma once

#include "SDKCore.h"
#include "zRecordable.h"

#include <memory>
#include <vector>

class SDKParameterAttribute;

// One parameter of a plug-in's settings, as declared in its description and valued per source or
// output. Values travel as "parameter" elements with "name" and "value".
class SDKParameter : public zRecordable {
public:
    SDKParameter(int kind, int valueType, bool named);
    SDKParameter(const SDKParameter& other);
    SDKParameter& operator=(const SDKParameter&) = delete;
    ~SDKParameter() override;

    // Checks a value element (its tag, and its "name" when given); the classes read the value.
    int Read(const zRecord& record, unsigned int index) override;
    // Appends a "parameter" child with "name" (named parameters); the classes add "value".
    int Write(zRecord& record, bool asChild) override;
    // The common part of a declaration: tag, name and type of named parameters, then global,
    // display only and the "attribute" children. 0 or -1.
    virtual int ReadDescription(const zRecord& record, bool fromPlugin);
    virtual const char* GetTitle(const char* language) = 0;
    // The named attribute's title, or "Missing Attribute Title".
    virtual const char* GetAttributeTitle(const char* language, const char* attributeName);
    virtual int Count() const = 0;
    // A deep copy of the same class.
    virtual SDKParameter* Clone() const = 0;

    bool UpdateManually() const;
    const char* GetName() const { return fName.Str(); }
    int GetKind() const { return fKind; }
    int GetValueType() const { return fValueType; }
    bool IsGlobal() const { return fGlobal; }
    bool IsDisplayOnly() const { return fDisplayOnly; }
    const char* GetMessage() const { return fMessage.Str(); }
    int AttributeCount() const { return static_cast<int>(fAttributes.size()); }
    bool IsNamed() const { return fNamed; }
    void SetNamed(bool named) { fNamed = named; }

protected:
    // Stores the text as the message and writes it to the log under the label and function.
    void Fail(const char* label, const char* function, const char* message);

    zString fName;
    int fKind;
    int fValueType;
    bool fGlobal = false;
    bool fDisplayOnly = false;
    zString fMessage;
    std::vector<std::unique_ptr<SDKParameterAttribute>> fAttributes;
    bool fNamed;
};
