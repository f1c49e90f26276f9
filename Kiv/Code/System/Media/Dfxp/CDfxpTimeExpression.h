#pragma once

#include "CObject.h"
#include "Media/CTimeCode.h"

namespace Orvelle::Kiv {

class CDfxpData;
class CString;

// A time of a caption document as a time code at the document's frame rate
// (whole frames per second rounded up), made from an attribute text or a
// frame count. The document parameters in force at construction are kept.
//
// Texts read: a clock time with a fraction ("hh:mm:ss.fff", converted at the
// integer part of the frame rate), an offset time (a number with a metric of
// h, m, s, ms or f) and otherwise a time code ("hh:mm:ss:ff", where ';'
// before the frames makes it drop-frame whatever the document says).
class CDfxpTimeExpression : public CObject {
public:
    CDfxpTimeExpression(CDfxpData* data, CString* text);
    CDfxpTimeExpression(CDfxpData* data, long long frames);

    // The frame count (kept within one day by the time code).
    long long GetTimestamp() const;
    CTimeCode GetTimeCode() const { return timeCode; }
    // "hh:mm:ss:ff", with ';' before the frames for a drop-frame code.
    CString* GetString();

    // An empty time code at the document's rate and drop-frame flag.
    static CTimeCode MakeTimeCode(const CDfxpData* data);

private:
    void Parse(const CDfxpData* data, const CString* text);
    bool ParseOffset(const CDfxpData* data, const char* text);

    CTimeCode timeCode;
};

} // namespace Orvelle::Kiv
