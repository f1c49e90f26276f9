#pragma once

#include "eDataGlass.h"
#include "gxDestination.h"
#include "zRecord.h"

#include <string>
#include <vector>

class eFilePanel;

// Recording to a file: its path and whether the name is numbered.
class RecordToDiskDestinationGlass : public gxDestination, public eDataGlass {
public:
    static constexpr unsigned kSaveReply = 0x6F70656E; // 'open'

    explicit RecordToDiskDestinationGlass(ePurse& purse) : eDataGlass(purse) {}
    ~RecordToDiskDestinationGlass() override;

    int DestinationType() override { return 1; }
    int FormatType() const override;
    const char* HelpPageSection() override { return "flash_partner"; }
    int InternalType() override { return kSectionRecordToDisk; }
    eDataGlass* GetDataGlass() override { return this; }
    // A record whose preset the store knows and this destination refuses is
    // not ours; otherwise any record with a path that is not an RTMP URL.
    bool SupportsSettings(const moOutputAccessor& output, int mode) override;
    bool SupportsPreset(const gxEncoderFormatPreset* preset) override;
    void SetGlassSettings(const zRecord& output) override;
    void GetGlassSettings(zRecord& output) override;
    bool GenerateGUIStatusLine(zString& out) override;

    virtual void initialize();
    int LoadGuiRecord() override;
    void InstallHandlers() override;
    void RemoveHandlers() override;
    void DataToScreen() override;
    void ScreenToData() override;
    bool HandleCommand(const char* command) override;
    bool handle_Default(unsigned what, zRecord* message, zRecord* child0, zRecord* child1) override;
    virtual void GetDefaultDestinationSettings(zRecord& record);
    virtual void GetDefaultRecordPath(zString& out);
    virtual const char* GetDefaultExtension() const = 0;
    virtual void CreateEmptyDestinationRecord(zRecord& record);
    virtual bool handle_Change(unsigned what, zRecord* message, zRecord* child0, zRecord* child1);

    const zRecord& Settings() const { return fSettings; }
    // The chosen path with the extension added when its last part has no dot
    // (or ends in one).
    static std::string WithExtension(const std::string& path, const char* extension);

protected:
    // The video codecs of presets this recorder takes.
    virtual bool takes_codec(const char* codec) const = 0;

    zRecord fSettings;
    std::vector<int> fHandlers;
    eFilePanel* fPanel = nullptr;
};

class RecordToDiskMP4DestinationGlass : public RecordToDiskDestinationGlass {
public:
    explicit RecordToDiskMP4DestinationGlass(ePurse& purse);
    const char* DestinationName() override { return "p_output_record_to_disk_mp4"; }
    const char* DestinationBrand() override { return "Record To Disk MP4 Brand"; }
    const char* AffiliateID() override { return "RECORD_TO_DISK_MP4_AFFILIATE_ID"; }
    const char* GetDefaultExtension() const override { return "mp4"; }

protected:
    bool takes_codec(const char* codec) const override;
};

class RecordToDiskMOVDestinationGlass : public RecordToDiskDestinationGlass {
public:
    explicit RecordToDiskMOVDestinationGlass(ePurse& purse);
    const char* DestinationName() override { return "p_output_record_to_disk_mov"; }
    const char* DestinationBrand() override { return "Record To Disk MOV Brand"; }
    const char* AffiliateID() override { return "RECORD_TO_DISK_MOV_AFFILIATE_ID"; }
    const char* GetDefaultExtension() const override { return "mov"; }

protected:
    bool takes_codec(const char* codec) const override;
};
