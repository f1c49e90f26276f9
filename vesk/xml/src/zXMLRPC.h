#pragma once

class zRecord;
class zString;

// A view of a record tree (in the XML form of zXML) as an XML-RPC document:
// a call, a response or a fault. Neither record is owned. A view made from a
// const record only reads: every building call does nothing.
//
// Besides the standard values a whole record travels as one parameter: the
// element "record" directly inside "param", its variables as attributes and
// its children as nested elements.
class zXMLRPC {
public:
    explicit zXMLRPC(zRecord& record);
    explicit zXMLRPC(const zRecord& record);

    // Building.
    void SetMethod(const char* name);
    void MakeResponse();
    void SetFault(const char* message, int code);
    void AppendStringParam(const char* text);
    void AppendInt32Param(int value);
    void AppendBoolParam(bool value);
    void AppendStructParam(const zRecord& record);
    // One structure per child of the record, in order.
    void AppendStructArrayParam(const zRecord& record);
    void AppendZRecordParam(const zRecord& record);

    // Reading: 0, or -1 when parameter n (from 0) or its shape is missing.
    // The method name; "" when its element is empty, null without one.
    const char* GetMethod() const;
    int GetStringParam(int n, zString* out) const;
    int GetInt32Param(int n, int* out) const;
    int GetBoolParam(int n, bool* out) const;
    // Adds the structure's members to the record as variables typed from their text.
    int GetStructParam(int n, zRecord* record) const;
    // Each structure of the array becomes a new child of the record; entries of
    // another shape are skipped.
    int GetStructArrayParam(int n, zRecord* record) const;
    // The record becomes a copy of the "record" parameter (tagged "record").
    int GetZRecordParam(int n, zRecord* record) const;
    bool IsFault() const;
    // True with the fault's text and code when the document is a fault that
    // carries a "faultCode"; the code is 0 otherwise.
    bool FaultInfo(zString* message, int* code) const;

    // A boolean element's first text: "0", "F", "f" false; "1", "T", "t" true; else -1.
    static int xmlrpc_to_boolean(const zRecord* element, bool* out);
    // A "struct" element holding one member per variable (but 'xTag') and one
    // nested structure per tagged child of the record.
    static zRecord* struct_to_xmlrpc(const zRecord& record);
    // The members of a "struct" element set on the record by name; -1 when the
    // element is not a structure.
    static int xmlrpc_to_struct(const zRecord& element, zRecord& record);

private:
    // The first "params" of the tree, appended to the root when missing.
    zRecord* params();
    // Appends a "param" to the parameters; null when the view only reads.
    zRecord* new_param();
    // Parameter n's first child when it is tagged `tag`.
    const zRecord* param_child(int n, const char* tag) const;
    // Parameter n's value's first child when it is tagged `type`.
    const zRecord* param_value(int n, const char* type) const;

    zRecord* fWrite;
    const zRecord* fRead;
};
