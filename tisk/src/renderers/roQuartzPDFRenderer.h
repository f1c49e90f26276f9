#pragma once

#include "moMediaRecord.h"
#include "moXIStreamMarkers.h"
#include "roRenderer.h"
#include "roRendererFactory.h"
#include "xCUnknown.h"

struct grContext;
struct grPDFDocument;

// Shows a PDF document one page at a time, like a slide show: one time unit
// a page, position 0 being page 1. Pages are drawn at their natural size
// into the output buffer's memory, and offered as stream markers.
class roQuartzPDFRenderer : public roRenderer, public moXIStreamMarkers {
public:
    // Takes over one retain of the document.
    explicit roQuartzPDFRenderer(grPDFDocument* document);
    ~roQuartzPDFRenderer() override;

    // The mold of PDF files (one reference for the factory).
    static roXIFactoryMold* FactoryMaker();

    int Concrete_QueryInterface(const char* name, void** out) override;
    XCUNKNOWN_FORWARD_IUNKNOWN
    long long Timescale() override { return 1; }
    long long Duration() override { return m_pageCount; }
    roRenderer* Duplicate() override;
    bool HasCueImplemenation() override { return true; }
    bool ShouldCallCueForParameters(ro_render_plug* outputs, int count,
                                    ro_render_settings& settings) override;
    bool CanOutputFormat(const moMediaRecord&) override { return false; }
    long long LastTime(ro_time_type type) override;
    int OutputFormat(moMediaRecord& out, int index) override;
    bool CanMixDuringRender() override { return false; }
    bool DescribeReference(zRecord&, bool) override { return true; }
    int ClassID() override;

    int CountMarkers() override { return m_pageCount; }
    int MarkerAt(int index, long long* start, long long* end, long long* timescale) override;

    long long PageNumber() const { return m_pageNumber; }

protected:
    int DoCue(ro_render_plug* outputs, int count, ro_render_settings& settings) override;

private:
    grPDFDocument* m_document;
    int m_pageCount;
    long long m_pageNumber = 1;
    unsigned char* m_target = nullptr;
    int m_targetRowBytes = 0, m_targetWidth = 0, m_targetHeight = 0;
    grContext* m_context = nullptr;
    moMediaRecord m_format;
    long long m_lastLocalTime = 0;
    long long m_lastRenderTime = 0;
};

// Claims descriptions of type "file" whose path ends in ".pdf"; installed
// before the media-file mold, so PDF files never reach that one.
class roQuartzPDFFactoryMaker : public roXIFactoryMold, public xCUnknown {
public:
    void Refresh() override {}
    void ExcludeDevices(const zRecord&) override {}
    int CreateRenderer(const zRecord& description, zList<roRenderer*>& out, roBufferGroup* group,
                       zMetricsXI* metrics, zRecord& result, bool* handled, zRecord* extra) override;
    void InitDescriptions() override { m_descriptions = 0; }
    void DoneDescriptions() override {}
    int GetNextDescription(zRecord& out) override;
    XCUNKNOWN_FORWARD_IUNKNOWN

private:
    int m_descriptions = 0;
};
