#pragma once

class gxVidmoorISO8601_Date;
class zRecord;

// Typed views over the video service's JSON resources kept as record trees
// (objects are child records tagged with the member name). A view never owns
// the record it wraps; deleting it leaves the record alone. A view over no
// record answers nothing (false, -1, no text) and changes nothing. Getters
// answer no text (null) when the value or its sub-record is missing; setters
// given no text change nothing.
class gxVidmoorAPIStructure {
public:
    explicit gxVidmoorAPIStructure(zRecord* record) : fRecord(record) {}
    virtual ~gxVidmoorAPIStructure();
    virtual bool IsValid() = 0;
    // The record's "kind".
    virtual const char* Kind();
    virtual void Print();
    zRecord* Record() const { return fRecord; }

    gxVidmoorAPIStructure(const gxVidmoorAPIStructure&) = delete;
    gxVidmoorAPIStructure& operator=(const gxVidmoorAPIStructure&) = delete;

protected:
    zRecord* fRecord;
};

// A live broadcast.
class gxVidmoorEventRec : public gxVidmoorAPIStructure {
public:
    using gxVidmoorAPIStructure::gxVidmoorAPIStructure;
    virtual const char* EventID() = 0;
    virtual void SetEventID(const char* id) = 0;
    virtual const char* Title() = 0;
    virtual void SetTitle(const char* title) = 0;
    virtual const char* Description() = 0;
    virtual void SetDescription(const char* description) = 0;
    virtual bool StartTime(gxVidmoorISO8601_Date& date) = 0;
    virtual bool EndTime(gxVidmoorISO8601_Date& date) = 0;
    virtual bool HasEndDate() = 0;
    virtual const char* EventStatus() = 0;
    virtual void SetEventStatus(const char* status) = 0;
    virtual int PrivacyStatus() = 0;
    virtual void setPrivacyStatus(int status) = 0;
    virtual const char* BoundedStreamID() = 0;
    virtual void SetBoundedStreamID(const char* id) = 0;
    virtual void SetBoundedStreamRecord(zRecord& stream) = 0;
    virtual bool MonitorStreamEnabled() = 0;
    virtual void SetMonitorStreamEnabled(bool enabled) = 0;
    virtual const char* CategoryID() = 0;
    virtual void SetCategoryID(const char* id) = 0;
    virtual zRecord* GetTagsRecord() = 0;
    virtual void SetTagsRecord(zRecord* tags) = 0;
};

// A destination: a "destinations" record with "stream_id" and, as its first
// child, the URL record.
class gxVidmoorDestinationRec : public gxVidmoorAPIStructure {
public:
    using gxVidmoorAPIStructure::gxVidmoorAPIStructure;
    virtual const char* IngestionStreamID() = 0;
    virtual void SetIngestionStreamID(const char* id) = 0;
    virtual const char* IngestionStreamName() = 0;
    virtual void SetIngestionStreamName(const char* name) = 0;
    virtual const char* BackupIngestionStreamName() = 0;
    virtual void SetBackupIngestionStreamName(const char* name) = 0;
    virtual const char* IngestionAddress() = 0;
    virtual void SetIngestionAddress(const char* address) = 0;
    virtual const char* BackupIngestionAddress() = 0;
    virtual void SetBackUpIngestionAddress(const char* address) = 0;
    virtual int IngestionFormat() = 0;
    virtual void SetIngestionFormat(unsigned format) = 0;
};

// An ingestion stream.
class gxVidmoorIngestionStreamRec : public gxVidmoorAPIStructure {
public:
    using gxVidmoorAPIStructure::gxVidmoorAPIStructure;
    virtual const char* IngestionStreamID() = 0;
    virtual void SetIngestionStreamID(const char* id) = 0;
    virtual const char* Title() = 0;
    virtual void SetTitle(const char* title) = 0;
    virtual const char* Description() = 0;
    virtual void SetDescription(const char* description) = 0;
    virtual int Format() = 0;
    virtual void SetFormat(unsigned format) = 0;
    virtual const char* IngestionType() = 0;
    virtual void SetIngestionType(const char* type) = 0;
    virtual const char* IngestionStreamName() = 0;
    virtual void SetIngestionStreamName(const char* name) = 0;
    virtual const char* IngestionAddress() = 0;
    virtual void SetIngestionAddress(const char* address) = 0;
    virtual const char* BackupIngestionAddress() = 0;
    virtual void SetBackUpIngestionAddress(const char* address) = 0;
    virtual void GetDestination(zRecord& out) = 0;
    virtual void SetDesination(const zRecord& destination) = 0;
    virtual bool IsCustomStream() = 0;
    virtual void SetCustomStream(bool custom) = 0;
};

// The flattened broadcast that the settings glass lists and the scheduler edits.
class gxVidmoorFlatEventRec : public gxVidmoorAPIStructure {
public:
    using gxVidmoorAPIStructure::gxVidmoorAPIStructure;
    virtual const char* EventID() = 0;
    virtual void SetEventID(const char* id) = 0;
    virtual const char* Title() = 0;
    virtual void SetTitle(const char* title) = 0;
    virtual const char* Summary() = 0;
    virtual void SetSummary(const char* summary) = 0;
    virtual gxVidmoorISO8601_Date StartDate() = 0;
    virtual void SetStartDate(const gxVidmoorISO8601_Date& date) = 0;
    virtual gxVidmoorISO8601_Date EndDate() = 0;
    virtual void SetEndDate(const gxVidmoorISO8601_Date& date) = 0;
    virtual bool HasEndDate() = 0;
    virtual void RemoveEndDate() = 0;
    virtual const char* EventStatus() = 0;
    virtual void SetEventStatus(const char* status) = 0;
    virtual bool Partner() = 0;
    virtual void SetPartner(bool partner) = 0;
    virtual int PrivacyStatus() = 0;
    virtual void SetPrivacyStatus(int status) = 0;
    virtual bool HasTags() = 0;
    virtual int TagCount() = 0;
    virtual const char* TagAtIndex(int index) = 0;
    virtual zRecord* GetTagsRecord() = 0;
    virtual void AddTag(const char* text) = 0;
    virtual void AddTags(zRecord* tags) = 0;
    virtual bool RemoveTag(const char* text) = 0;
    virtual bool RemoveTag(int index) = 0;
    virtual void ClearTags() = 0;
    virtual const char* CategoryID() = 0;
    virtual void SetCategoryID(const char* id) = 0;
    virtual void SetCategoryID(int index) = 0;
    virtual bool HasCategories() = 0;
    virtual int CategoryCount() = 0;
    virtual zRecord* CategoryAtIndex(int index) = 0;
    virtual void SetCategories(const zRecord& categories) = 0;
    virtual void ClearCategories() = 0;
    virtual int Status() = 0;
    virtual void SetStatus(int status) = 0;
    virtual zRecord* GetDestination() = 0;
    virtual void SetDesination(zRecord* destinations) = 0;
    virtual const char* BoundedStreamID() = 0;
};

// A video category.
class gxVidmoorCategoryRec : public gxVidmoorAPIStructure {
public:
    using gxVidmoorAPIStructure::gxVidmoorAPIStructure;
    virtual const char* CategoryID() = 0;
    virtual const char* Title() = 0;
    virtual bool Assignable() = 0;
};

class gxVidmoorEventRec_v3 : public gxVidmoorEventRec {
public:
    explicit gxVidmoorEventRec_v3(zRecord* record);
    bool IsValid() override;
    const char* EventID() override;
    void SetEventID(const char* id) override;
    const char* Title() override;
    void SetTitle(const char* title) override;
    const char* Description() override;
    void SetDescription(const char* description) override;
    bool StartTime(gxVidmoorISO8601_Date& date) override;
    bool EndTime(gxVidmoorISO8601_Date& date) override;
    bool HasEndDate() override;
    const char* EventStatus() override;
    void SetEventStatus(const char* status) override;
    int PrivacyStatus() override;
    void setPrivacyStatus(int status) override;
    const char* BoundedStreamID() override;
    void SetBoundedStreamID(const char* id) override;
    void SetBoundedStreamRecord(zRecord& stream) override;
    bool MonitorStreamEnabled() override;
    void SetMonitorStreamEnabled(bool enabled) override;
    const char* CategoryID() override;
    void SetCategoryID(const char* id) override;
    zRecord* GetTagsRecord() override;
    void SetTagsRecord(zRecord* tags) override;

private:
    void find_children();
    zRecord* fSnippet = nullptr;
    zRecord* fStatus = nullptr;
    zRecord* fContentDetails = nullptr;
    zRecord* fMonitorStream = nullptr;
    zRecord* fTags = nullptr;
};

class gxVidmoorDestinationRec_v3 : public gxVidmoorDestinationRec {
public:
    explicit gxVidmoorDestinationRec_v3(zRecord* record);
    bool IsValid() override;
    const char* IngestionStreamID() override;
    void SetIngestionStreamID(const char* id) override;
    const char* IngestionStreamName() override;
    void SetIngestionStreamName(const char* name) override;
    const char* BackupIngestionStreamName() override;
    void SetBackupIngestionStreamName(const char* name) override;
    const char* IngestionAddress() override;
    void SetIngestionAddress(const char* address) override;
    const char* BackupIngestionAddress() override;
    void SetBackUpIngestionAddress(const char* address) override;
    int IngestionFormat() override;
    void SetIngestionFormat(unsigned format) override;

private:
    zRecord* url_record(bool create);
};

class gxVidmoorIngestionStreamRec_v3 : public gxVidmoorIngestionStreamRec {
public:
    explicit gxVidmoorIngestionStreamRec_v3(zRecord* record);
    bool IsValid() override;
    const char* IngestionStreamID() override;
    void SetIngestionStreamID(const char* id) override;
    const char* Title() override;
    void SetTitle(const char* title) override;
    const char* Description() override;
    void SetDescription(const char* description) override;
    int Format() override;
    void SetFormat(unsigned format) override;
    const char* IngestionType() override;
    void SetIngestionType(const char* type) override;
    const char* IngestionStreamName() override;
    void SetIngestionStreamName(const char* name) override;
    const char* IngestionAddress() override;
    void SetIngestionAddress(const char* address) override;
    const char* BackupIngestionAddress() override;
    void SetBackUpIngestionAddress(const char* address) override;
    void GetDestination(zRecord& out) override;
    void SetDesination(const zRecord& destination) override;
    bool IsCustomStream() override;
    void SetCustomStream(bool custom) override;

private:
    void find_children();
    zRecord* ingestion_info(bool create);
    zRecord* fSnippet = nullptr;
    zRecord* fCdn = nullptr;
    zRecord* fIngestionInfo = nullptr;
    zRecord* fStatus = nullptr;
};

class gxVidmoorFlatEventRec_v3 : public gxVidmoorFlatEventRec {
public:
    explicit gxVidmoorFlatEventRec_v3(zRecord* record);
    bool IsValid() override;
    const char* EventID() override;
    void SetEventID(const char* id) override;
    const char* Title() override;
    void SetTitle(const char* title) override;
    const char* Summary() override;
    void SetSummary(const char* summary) override;
    gxVidmoorISO8601_Date StartDate() override;
    void SetStartDate(const gxVidmoorISO8601_Date& date) override;
    gxVidmoorISO8601_Date EndDate() override;
    void SetEndDate(const gxVidmoorISO8601_Date& date) override;
    bool HasEndDate() override;
    void RemoveEndDate() override;
    const char* EventStatus() override;
    void SetEventStatus(const char* status) override;
    bool Partner() override;
    void SetPartner(bool partner) override;
    int PrivacyStatus() override;
    void SetPrivacyStatus(int status) override;
    bool HasTags() override;
    int TagCount() override;
    const char* TagAtIndex(int index) override;
    zRecord* GetTagsRecord() override;
    void AddTag(const char* text) override;
    void AddTags(zRecord* tags) override;
    bool RemoveTag(const char* text) override;
    bool RemoveTag(int index) override;
    void ClearTags() override;
    const char* CategoryID() override;
    void SetCategoryID(const char* id) override;
    void SetCategoryID(int index) override;
    bool HasCategories() override;
    int CategoryCount() override;
    zRecord* CategoryAtIndex(int index) override;
    void SetCategories(const zRecord& categories) override;
    void ClearCategories() override;
    int Status() override;
    void SetStatus(int status) override;
    zRecord* GetDestination() override;
    void SetDesination(zRecord* destinations) override;
    const char* BoundedStreamID() override;

private:
    void find_children();
    zRecord* tags(bool create);
    zRecord* fDestinations = nullptr;
    zRecord* fCategories = nullptr;
    zRecord* fTags = nullptr;
};

class gxVidmoorCategoryRec_v3 : public gxVidmoorCategoryRec {
public:
    explicit gxVidmoorCategoryRec_v3(zRecord* record);
    bool IsValid() override;
    const char* CategoryID() override;
    const char* Title() override;
    bool Assignable() override;

private:
    zRecord* fSnippet = nullptr;
};
