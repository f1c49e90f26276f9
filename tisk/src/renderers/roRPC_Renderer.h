#pragma once

#include "roDrippingTapRenderer.h"
#include "roRPC_Reply.h"
#include "roRendererFactory.h"
#include "roXIRPC_Settings.h"
#include "zRect.h"
#include "zString.h"

#include <atomic>
#include <cstdint>
#include <vector>

class cXMLRPC;
class moMediaRecord;
class roImageOperations;
class roRPC_Decoder;
class roRPC_RendererFactoryMaker;
class zBuffer;
class zCritical;
class zMetricsXI;
class zThread;
class roRPCThreadMain;

// "roXIRPC_Factory": the picture every companion source shows until its
// first frame arrives.
class roXIPendingData : public xIUnknown {
public:
    // Keeps the first picture given (32-bit RGBA rows); later calls change nothing.
    virtual void SetPendingDataImage(const void* image, int width, int height, int rowBytes) = 0;
};

// Shows the screen of a computer running the companion screen sender. A
// thread of its own ("rpc renderer") asks the sender for the tiles changed
// since the picture it holds, lays them onto a full-size backing picture,
// draws the sender's cursor and drips the frame into the pool; the render
// thread only takes finished frames, so a slow or broken sender never holds
// it up.
class roRPC_Renderer : public roDrippingTapRenderer, public roXIRPC_Settings {
public:
    static constexpr int kMaxTiles = 128;
    static constexpr int kMaxCursorParts = 3;
    static constexpr int kMaxSide = 2048;

    using RPCImageBuffer = roRPC_Reply::Picture;
    using RPCImageData = roRPC_Reply::Part;

    // Blocks for one "CheckConnection" (bounded by the time-out).
    roRPC_Renderer(roBufferGroup* group, const char* url, int timeout, int fps, const char* method,
                   int quality, roRPC_RendererFactoryMaker* factory, zMetricsXI* metrics);
    ~roRPC_Renderer() override;

    // The process-wide factory (one reference for the caller).
    static roXIFactoryMold* FactoryMaker();
    // The integers "quality" and "fps", as SetGlobalSettings reads them.
    static void FillSettingsRecord(zRecord& out, int quality, int fps);

    int Concrete_QueryInterface(const char* name, void** out) override;
    XCUNKNOWN_FORWARD_IUNKNOWN
    long long Timescale() override { return 1000000; }
    long long Duration() override { return 120000000; }
    void Sleep() override;
    void Wake() override;
    roRenderer* Duplicate() override;
    bool HasCueImplemenation() override { return true; }
    int AllocateBuffer(roBufferGroup& group, const moMediaRecord& format, int sampleCount, int flags,
                       int bufferID, roBuffer** out) override;
    bool CanOutputFormat(const moMediaRecord& format) override;
    int OutputFormat(moMediaRecord& out, int index) override;
    int ClassID() override;
    int BufferFlags() override { return 0; }
    bool DescribeReference(zRecord&, bool) override { return true; }
    int AttachedToBufferGroup(roBufferGroup* group) override;
    void SetGlobalSettings(const zRecord& settings) override;
    void SetMetricsInterface(zMetricsXI* metrics);

    // The URL as it stands (the host numeric once resolved).
    zString URL() const;
    bool HasFrame() const { return m_hasFrame.load(); }
    uint32_t FrameColour() const { return m_frameColour; }
    int Quality() const { return m_quality.load(); }
    int FramesPerSecond() const { return m_fps.load(); }

    // One request and its frame, on the request thread; moves the deadline
    // (microseconds) later when the sender failed or the pool was full.
    void RPC_Tick(cXMLRPC& rpc, zBuffer& reply, roRPC_Decoder& decoder, long long* deadline);
    // The call and its reply: the reply's fields, and up to *count picture
    // parts (offsets into the body of reply). 0, or the failure's code.
    static int BlockingRPC_CallWithBuffers(cXMLRPC& rpc, const char* method, const zRecord& params,
                                           zRecord& fields, zBuffer& reply, RPCImageData* parts, int* count);
    // The tiles of a reply onto a picture whose frame is the reply's rectangle.
    static int decode_image_list_to_buffer(roRPC_Decoder& decoder, RPCImageBuffer* destination,
                                           const zRect& frame, const unsigned char* body, unsigned bodySize,
                                           const RPCImageData* parts, int count);

protected:
    int DoCue(ro_render_plug* inputs, int count, ro_render_settings& settings) override;

private:
    friend class roRPCThreadMain;
    void first_wake();
    void convert_url_host_to_numeric();
    RPCImageBuffer* get_backing_image_buffer(int width, int height);
    RPCImageBuffer* find_or_request_mouse_data(cXMLRPC& rpc, int mouseID);
    void draw_mouse_into_buffer(const RPCImageBuffer& cursor, int x, int y, unsigned char* frame,
                                int rowBytes, int width, int height);
    void clear_cursors();
    void event(int value, float amount);

    mutable zCritical* m_urlLock;
    zString m_url;
    bool m_hostConverted = false;
    const int m_timeout;
    const zString m_method;
    std::atomic<int> m_quality;
    std::atomic<int> m_fps;
    int m_sequenceID = 0;
    uint32_t m_instance = 0;
    std::atomic<int> m_frameWidth{0}, m_frameHeight{0};
    std::atomic<bool> m_hasFrame{false};
    uint32_t m_frameColour = 0;
    bool m_woken = false;
    std::atomic<int> m_wakeCount{0};
    roImageOperations* m_ops;
    roRPC_RendererFactoryMaker* m_factory;
    zThread* m_thread = nullptr;
    std::atomic<bool> m_running{false};
    std::vector<RPCImageBuffer*> m_backing;
    int m_useCounter = 0;
    std::vector<RPCImageBuffer*> m_cursors;
    zBuffer* m_cursorReply;
    zMetricsXI* m_metrics = nullptr;
    zCritical* m_metricsLock;
    // The frame the render passes show, taken under its own lock.
    zCritical* m_readLock;
    roDrippingTapBuffer m_current;
    roBufferGroup* m_group;
};

// The mold of "rpc" descriptions: one renderer per sender URL (ignoring
// case), shared by every asset that shows it.
class roRPC_RendererFactoryMaker : public roXIFactoryMold, public roXIPendingData, public xCUnknown {
public:
    // The process-wide factory, made on first use (one reference for the caller).
    static roRPC_RendererFactoryMaker* Default();
    ~roRPC_RendererFactoryMaker() override;

    int Concrete_QueryInterface(const char* name, void** out) override;
    XCUNKNOWN_FORWARD_IUNKNOWN
    void Refresh() override {}
    void ExcludeDevices(const zRecord&) override {}
    int CreateRenderer(const zRecord& description, zList<roRenderer*>& out, roBufferGroup* group,
                       zMetricsXI* metrics, zRecord& result, bool* handled, zRecord* extra) override;
    void InitDescriptions() override;
    void DoneDescriptions() override {}
    int GetNextDescription(zRecord& out) override;
    void SetPendingDataImage(const void* image, int width, int height, int rowBytes) override;

    // The living renderer of that URL with a reference added for the caller, or null.
    roRPC_Renderer* Find(const char* url);
    void RendererDeleted(roRPC_Renderer* renderer);
    // The placeholder: its format (type 0 without one) and its bytes.
    void PendingData(moMediaRecord& format, const std::vector<unsigned char>** image);

private:
    roRPC_RendererFactoryMaker();

    zCritical* m_lock;
    std::vector<roRPC_Renderer*> m_renderers;
    moMediaRecord* m_placeholderFormat;
    std::vector<unsigned char> m_placeholder;
    int m_described = 0;
};
