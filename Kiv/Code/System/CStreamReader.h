#pragma once

#include "CTextReader.h"

namespace Orvelle::Kiv {

class CEncoding;
class CStream;

// UTF-8 text over a stream.
class CStreamReader : public CTextReader {
public:
    // The longest line handed out; the rest of a longer one comes as the next line.
    static constexpr int MaxLineLength = 16383;

    explicit CStreamReader(CStream* stream);
    // Leaves the stream open.
    ~CStreamReader() override;

    // Null for a negative count, a failed read or a closed reader.
    CString* Read(int count) override;
    // Ends at a line feed; every carriage return is dropped. The last line
    // comes even without a line feed; null once no byte is left.
    CString* ReadLine() override;
    // Closes the stream and lets it go.
    int Close() override;

private:
    CStream* stream;
    CEncoding* encoding;
};

} // namespace Orvelle::Kiv
