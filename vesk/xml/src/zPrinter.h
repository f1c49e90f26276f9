#pragma once

class zRecord;
class zString;

// A record as readable XML text: one element per record, the variables as
// attributes, text records as character data, one tab per level and a line
// break after each element. zXML::ParseBuffer reads it back.
class zPrinter {
public:
    // Replaces `out` by the text; 0, or the writer's failure with `out` unchanged.
    static int Print(const zRecord& record, zString& out);
};
