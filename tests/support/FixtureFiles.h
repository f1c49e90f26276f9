// Input files that an outside tool makes from a fixed command (a clip by ffmpeg, say), made once
// for the build tree rather than once in every test process that reads them.
#pragma once

#include <string>

namespace halvane_test {

// The folder of the build tree that keeps such files: <build tree>/test-fixtures.
std::string FixtureFolder();

// The file that the shell command makes at "$OUT" (the command names it so, quoted), kept in
// FixtureFolder() under a name made of a hash of the command and the extension (".mp4", say).
// The first process to ask runs the command under a name of its own and renames the file into
// place, so a process beside it sees the whole file or none; later ones find it there. The file
// is shared: a test reads it and never changes it. Returns its path, or empty with the command's
// output in *why when the command failed or made nothing. Only for inputs that the command alone
// determines, never for what the code under test writes.
std::string FixtureFile(const std::string& command, const std::string& extension, std::string* why = nullptr);

} // namespace halvane_test
