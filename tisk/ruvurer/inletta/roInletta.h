#pragma once

#include "roRendererFactory2.h"
#include "roXIRendererFactoryPrecedence.h"
#include "roXISourceGUI.h"
#include "roXISourceProperties.h"
#include "zSignalThread.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

class dlDevice;
namespace Orvelle::Kiv {
class CVideoConverter;
}
class moMediaRecord;
class roBlackmagicDecklink;
class roBuffer2;
class roBufferGroup2;
class roInlettaAudioRenderer;
class roInlettaRenderersGlass;
class roInlettaRenderersFactory;
class roInlettaVideoRenderer;
class roSourcesPluginMethods;
class zCritical;
class zRecord;

inline constexpr const char* kInlettaFactoryGUID = "F5568E19-5437-4088-8EAD-F1A9813CA4DD";
inline constexpr const char* kInlettaBundleID = "net.orvelle.halvane.inletta-plugin";

// One captured frame, copied out of the card's callback: into a render
// buffer of the video renderer's group when there is one (`buffer`, one
// reference), otherwise into `data`. rowBytes is the card's.
struct InputFrameBuffer {
    uint32_t displayMode;
    int32_t rowBytes;
    int32_t width;
    int32_t height;
    std::vector<uint8_t> data;
    roBuffer2* buffer = nullptr;
};

// One card input: opens the card, queues what it captures to its own thread
// and fills the render buffers of its video renderer; sound goes straight to
// its audio renderer.
class roInletta : public zSignalThread {
public:
    roInletta();
    ~roInletta() override;

    int Open(const zRecord& configuration);
    void Close();
    // True when the configuration matches the input; corrected gets the
    // record that would.
    bool CheckConfigValidity(const zRecord& configuration, zRecord& corrected);

    // The input's one renderer of that kind, with a reference for the caller.
    roInlettaVideoRenderer* CreateVideoRenderer(roBufferGroup2& group, roSourcesPluginMethods* methods,
                                                const char* sourceID);
    roInlettaAudioRenderer* CreateAudioRenderer(roBufferGroup2& group);

    // From the card's thread: a frame to fill (a spare one when there is
    // one, so that the card's frames do not each take fresh memory), then
    // handed over.
    InputFrameBuffer* TakeFrameBuffer();
    void AddFrame(InputFrameBuffer* frame);
    // From the card's thread: copies the frame's bytes once, straight into
    // a render buffer unless the input's thread still needs them apart (to
    // deinterlace), and hands the frame over.
    void CaptureFrame(uint32_t displayMode, int width, int height, int rowBytes, const uint8_t* bytes);
    void SetAudioBuffer(const void* data, int bytes);

    void DisplayModeChanged(uint32_t code);
    void DisplayModeToString(std::string& name);
    bool SetNewDisplayFormat(const char* name);
    void UpdateGlass2(const char* name, int deinterlace);
    void UpdateGlass();
    bool GetInterlaced();
    // The deinterlace decision for a "use_deinterlacing" value.
    int DecideDeinterlacing(int setting) const;
    void InitWorkingBufferColor(uint32_t word);

    void SignalThread_Tick() override;

    zRecord& Configuration() { return *m_configuration; }
    void SetFactory(roInlettaRenderersFactory* factory) { m_factory = factory; }
    roBlackmagicDecklink* Decklink() const { return m_decklink; }
    int DeinterlaceSetting() const { return m_deinterlace; }
    void SetDeinterlaceSetting(int setting) { m_deinterlace = setting; }
    bool FormatSetUp() const { return m_formatSetUp; }
    void ClearFactoryGlassRef();
    int DisplayWidth() const { return m_displayWidth; }
    int DisplayHeight() const { return m_displayHeight; }

private:
    // Hands the frame's picture to the renderer; false for a frame of no size.
    bool SetVideoBuffer(InputFrameBuffer& frame);
    // The blank colour over what a picture copied row by row into the buffer
    // left out: the ends of its rows past the picture's width.
    void FillRowEnds(int width, uint32_t word);
    void RecycleFrame(InputFrameBuffer* frame);
    // The packed-to-planar, deinterlace and planar-to-packed converters for
    // that size; on any failure none, and the signal is shown as it comes.
    void BuildConverters(int width, int height);
    void ReleaseConverters();
    // Deinterlaces the frame into the buffer: false when a step failed.
    bool Deinterlace(int width, int height, int rowBytes, const uint8_t* data);

    roInlettaVideoRenderer* m_video = nullptr;
    roInlettaAudioRenderer* m_audio = nullptr;
    roInlettaRenderersFactory* m_factory = nullptr;
    roBlackmagicDecklink* m_decklink = nullptr;
    roBuffer2* m_filling = nullptr;
    zCritical* m_videoLock;
    zCritical* m_queueLock;
    zCritical* m_rendererLock;
    std::list<InputFrameBuffer*> m_queue;   // newest at the front
    std::vector<InputFrameBuffer*> m_spare; // under the queue lock
    std::unique_ptr<moMediaRecord> m_format;
    // The video renderer's group, held from its making until the input goes,
    // for the card's thread; set once.
    std::atomic<roBufferGroup2*> m_group{nullptr};
    // Set by the input's thread while it deinterlaces: the card's thread then
    // keeps the frames' bytes apart instead of filling render buffers.
    std::atomic<bool> m_keepSource{false};
    Orvelle::Kiv::CVideoConverter* m_toPlanar = nullptr;
    Orvelle::Kiv::CVideoConverter* m_deinterlacer = nullptr;
    Orvelle::Kiv::CVideoConverter* m_toPacked = nullptr;
    // Set on the signal thread once the mode is known, asked by the glass's ticker.
    std::atomic<bool> m_formatSetUp{false};
    uint32_t m_mode;
    bool m_interlaced = false;
    std::atomic<int> m_deinterlace{0}; // the signal thread settles it while driver callbacks read it
    int m_lastWidth = -1;
    int m_lastHeight = -1;
    int m_displayWidth = 0;
    int m_displayHeight = 0;
    bool m_renewThumbnails = false;
    std::unique_ptr<zRecord> m_configuration;
};

// The capture-card plug-in's factory: one source per card input found when
// the bundle is entered.
class roInlettaRenderersFactory : public roRendererFactory2,
                                  public roXISourceProperties,
                                  public roXISourceGUI,
                                  public roXIRendererFactoryPrecedence {
public:
    explicit roInlettaRenderersFactory(roSourcesPluginMethods* methods);
    ~roInlettaRenderersFactory() override;

    bool APIPresent() const { return m_apiPresent; }

    int Concrete_QueryInterface(const char* name, void** out) override;
    int GetDescription(ro_factory_description& out) override;
    bool ShouldPluralizeGroupName() override { return true; }
    int OpenSource(const char* uniqueID, const zRecord& configuration, zRecord& out) override;
    void CloseSource(const char* uniqueID) override;
    int CreateSourceConfigurationSettings(ro_source_description& out, zRecord& configuration) override;
    int ChangeConfigurationSettings(const char* uniqueID, const zRecord& configuration,
                                    zRecord& out) override;
    int CreateRendererFromSourceID(const char* uniqueID, const zRecord& configuration, int mediaKind,
                                   roBufferGroup2& group, roRenderer2** out) override;

    bool SupportsProperty(const char* uniqueID, const zRecord& configuration, const char* name) override;
    bool GetProperty(const char* uniqueID, const zRecord& configuration, const char* name,
                     zVariable& out) override;
    int SetProperty(const char* uniqueID, zRecord& configuration, const char* name,
                    const zVariable& value) override;

    int CreateSourceGUI(ePhoenix* phoenix, ePurse* purse, eView* parent, roSourceGUIFunctions* functions,
                        int scope, zRecord& configuration, eGlass** out) override;
    bool DoesThisFactoryWantToHandle(const zRecord& description) override;
    XCUNKNOWN_FORWARD_IUNKNOWN

    roInletta& Inletta(const std::string& uniqueID);
    void AddInletta(const char* uniqueID, const char* displayName);
    // The open settings panel learns of a mode change by a posted message
    // (it lives on the GUI thread); a refresh of its box is asked directly.
    void ForceUpdateGlass2(const char* name, int deinterlace);
    void ForceUpdateGlass();
    void ClearGlass() { m_glass = nullptr; }
    roInletta* FindInletta(const char* uniqueID);

private:
    roSourcesPluginMethods* m_methods;
    bool m_apiPresent = false;
    std::map<std::string, std::unique_ptr<roInletta>> m_inputs;
    roInlettaRenderersGlass* m_glass = nullptr;
};

// The source id of a card: its model name and position. False when the
// model name cannot be read.
bool roInlettaDeviceID(dlDevice* device, int position, std::string& id);
