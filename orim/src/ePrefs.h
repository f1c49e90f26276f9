#pragma once

#include "eResources.h"

class zRecord;
class zStream;
class zString;

// Preference files: one XML file per owner in the Preferences folder of a
// domain, holding a record whose child records are named groups of
// settings. Every function answers 0 on success.
class ePrefs {
public:
    // The file's full path: directly in the Preferences folder when the name
    // holds "net.orvelle" or "com.", else in the group folder (made when
    // missing). -1 for a null or empty name, the folder's error otherwise.
    static int FileLocation(e_domain domain, const char* fileName, zString& path);
    // Empties the record and parses the file into it. A missing file gives
    // -1. A damaged file gives -1 and an empty record (the caller's
    // defaults), and is moved aside to "<file>.damaged" so that the next save
    // does not overwrite what the user may still want to recover.
    static int LoadPrefs(e_domain domain, zRecord& prefs, const char* fileName);
    // Writes the whole record beside the file and renames it over the file:
    // the file is always either the old or the new one, never half written.
    static int SavePrefs(e_domain domain, const zRecord& prefs, const char* fileName);
    // The file's text as LoadPrefs and SavePrefs read and write it. Reading
    // empties the record first and leaves it empty when the text does not
    // parse (-1); writing answers the stream's failure.
    static int ReadPrefs(zStream& stream, zRecord& prefs);
    static int WritePrefs(zStream& stream, const zRecord& prefs);
    // A copy of the first direct child tagged with the name; -1 (and an
    // empty out record) when there is none.
    static int GetGroup(const zRecord& prefs, const char* name, zRecord& group);
    // Replaces the first direct child tagged with the name by a copy of the
    // group, or appends one.
    static int SetGroup(zRecord& prefs, const char* name, const zRecord& group);
};
