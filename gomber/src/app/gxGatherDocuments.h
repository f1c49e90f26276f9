#pragma once

#include "zString.h"

#include <cstdio>
#include <string>
#include <vector>

struct ePurse;

// The plain-text support report the user saves from the help menu: system,
// network, hardware and software facts from the machine's own tools, the
// program's logs and its preference files, section by section. A source that
// cannot be read is named in the report, which goes on.
class gxGatherDocuments {
public:
    // The report file (replaced when it exists); null empties it.
    void SetTheFullPath(const char* path);
    // Writes the report, then tells the user where it went (or that it failed).
    void GatherSupportInfoFactory(ePurse& purse);
    // The report's time text and the dotted dates of now and 12 hours earlier.
    void SetDatesAndTimes();
    void SetDatesAndTimesAt(long long seconds1970);
    // Writes the report; Written() tells whether the file was made.
    void GatherSupportInfo_Mac();

    bool Written() const { return fWritten; }
    // What the user is told afterwards: where the report went, or that it failed.
    std::string FinishedText() const;
    const char* TimeText() const { return fTimeText.Str(); }
    const std::string& Today() const { return fToday; }
    const std::string& Earlier() const { return fEarlier; }
    // The system log searches: one per distinct date (today's first).
    std::vector<std::vector<std::string>> SystemLogCommands() const;

    // A heading, every line the command prints and the closing line; "SOURCE
    // NOT FOUND" when none of the commands could be started.
    static void WriteCommandSection(FILE* out, const char* heading,
                                    const std::vector<std::vector<std::string>>& commands);
    // A heading, the file's lines and the closing line; "FILE NOT FOUND" when
    // it cannot be read.
    static void WriteFileSection(FILE* out, const char* heading, const std::string& path);

private:
    zString fPath;
    zString fTimeText;
    std::string fToday;
    std::string fEarlier;
    bool fWritten = false;
};
