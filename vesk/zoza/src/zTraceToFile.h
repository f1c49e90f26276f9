#pragma once

class zStream;

// Sends the calling thread's trace lines to a file of their own in the
// temporary folder, or to a given stream, for the life of this object; the
// stream set before is put back at the end.
class zTraceToFile {
public:
    // With a null stream the file "/tmp/" + name is opened for appending and
    // owned; when it cannot be opened nothing is redirected.
    zTraceToFile(char const* name, zStream* stream);
    ~zTraceToFile();
    zTraceToFile(const zTraceToFile&) = delete;
    zTraceToFile& operator=(const zTraceToFile&) = delete;

    bool IsRedirected() const { return fRedirected; }

private:
    bool fOwnsFile = false;
    zStream* fStream = nullptr;
    zStream* fPrevious = nullptr;
    bool fRedirected = false;
};
