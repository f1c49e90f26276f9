#pragma once

class zRecord;
class zString;

// Header lines of HTTP and MIME parts, entries of header values such as
// "multipart/related;boundary=...", and the "cid:" references of multipart
// XML-RPC replies.
class cUtils {
public:
    // The offset just after the next CR LF; `lineLength` gets the line's length
    // without it and `colon` the line's first ":" (null when none). Without a
    // CR LF in `length` bytes: `length`, the whole text being the line.
    static int HeaderParse_ToNextLine(const char* text, int length, int* lineLength, const char** colon);
    // Reads header lines into string variables of the record, named by the
    // header name, until an empty line or the end. Answers the bytes of the
    // header lines with their CR LFs, without the empty line.
    static int HeaderParse(const char* text, int length, zRecord* record);
    // One entry ("name=value" or a bare value) of a zero-terminated header
    // value; answers how far it read, past the ";" that ends the entry.
    // A bare value has a null name of length 0.
    static int HeaderEntry_ParseToNextEntry(const char* text, const char** name, int* nameLength,
                                            const char** value, int* valueLength);
    // The value of the entry called `name` (ignoring case), pointing into the
    // text and not terminated: 0, or -1 with null and 0.
    static int HeaderEntry_FindByName(const char* text, const char* name, const char** value,
                                      int* valueLength);
    // "cid:" + id.
    static const char* XOP_MakeReference(zString& out, const char* id);
    // "<" + id + ">", the value of a part's Content-ID header.
    static const char* XOP_MakeContentIDHeaderString(zString& out, const char* id);
};
