#pragma once

// The player of one network-camera source: a protocol with its stream options (RTSP transport,
// RTMP and MMS variants), a forced input format, credentials written into the URL, and an
// automatic mode that tries the protocol's stream options one after another until one plays.

#include <atomic>
#include <mutex>
#include <string>

#include "FFPlayer.h"

class WSPlayer : public FFPlayer {
public:
    enum eWSPlayerProtocol { kProtocolUnknown = -1, kRTMP = 0, kRTSP = 1, kMMS = 2, kHTTP = 3 };
    enum eWSStreamOption {
        kStreamAuto = 0,
        kRTSP_UDP = 1,
        kRTSP_Multicast = 2,
        kRTSP_TCP = 3,
        kRTSP_HTTP = 4,
        kRTMP_Plain = 5,
        kRTMP_E = 6,
        kRTMP_T = 7,
        kRTMP_TE = 8,
        kRTMP_S = 9,
        kMMS_H = 10,
        kMMS_T = 11,
        kStreamNone = 0xffff,
    };
    enum eWSFormatOption { kFormatNone = 0, kH264, kMJPEG, kDV, kMPEG4, kMPEG2, kFLV, kFormatCount };

    explicit WSPlayer(const char* id = "");

    // Protocol, URI (null keeps the one set) and forced format name (null: none); opens nothing.
    bool initializeSource(int protocol, const char* uri, const char* formatName);
    // The engine's one-argument form is not used by this player.
    bool initializeSource(const char* url, const char* formatName) override;

    bool setStreamOption(int option);
    int getStreamOption() const;
    void setFormatOption(int option);
    int getFormatOption() const { return fFormatOption; }
    static const char* getFormatOptionString(int option);
    void setLive(bool live) { setLiveValue(live ? 3 : 0); }
    bool getLive() const { return liveValue() > 0; }
    int getProtocol() const { return fProtocol; }
    // Copies: the host and the device set them while the play thread reads them.
    std::string getPath() const;
    std::string username() const;
    std::string password() const;
    void setCredentials(const std::string& user, const std::string& password);
    // True while play runs (the engine's own playing flag says whether a stream plays).
    bool inPlay() const { return fInPlay; }

    static int getStreamOptionStart(int protocol);
    static int getStreamOptionLast(int protocol);
    static int getStreamOptionEnd(int protocol);
    static const char* getProtocolString(int protocol, int option);
    static int getProtocolFromString(const char* scheme);
    static int defaultStreamOption(int protocol);
    static bool optionBelongs(int protocol, int option);
    bool doesProtocolURIMatch() const;

    // The URL handed to the engine; false when the URI cannot be taken apart.
    bool generateURI(bool resolveHost);

    bool play() override;
    bool stop() override;

private:
    bool _play();

    mutable std::mutex fSettingsLock; // the URI, format name and credentials
    std::string fURI;
    std::string fFormatName;
    std::atomic<int> fProtocol{kRTMP};
    std::atomic<int> fStreamOption{kRTMP_Plain}; // set by the playing thread while others ask
    std::atomic<int> fFormatOption{kFormatNone};
    std::atomic<int> fTrialOption{kRTMP_Plain};
    std::atomic<bool> fTrying{false};
    std::string fUser;
    std::string fPassword;
    std::atomic<bool> fInPlay{false};
    std::atomic<bool> fStopRequested{false};
};
