// The scan job client: one object per locked device session. It connects to
// the device and picks the interface generation, keeps the device's answers
// as the toolkit's records, turns the caller's settings into job tickets and
// runs the jobs, each page read through an Image.
//
// No lock of its own: the scanner object calls it only while the calling
// thread holds the session's device lock, and every device call blocks in
// the broker until its reply is read or the call failed.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "broker/broker.h"
#include "diag/log.h"
#include "protocol/scan/realignment_info.h"
#include "protocol/scan/scan_capabilities.h"
#include "protocol/scan/scan_settings.h"
#include "protocol/scan/scan_settings2.h"
#include "protocol/scan2/scan_capabilities2.h"
#include "protocol/scan2/scan_capabilities2x.h"
#include "scanclient/held_connection.h"
#include "scanclient/job_state.h"
#include "scanclient/nembro_status.h"
#include "scanclient/realignment_tables.h"
#include "scanclient/scan_interfaces.h"
#include "scanclient/scanclient_limits.h"
#include "toolkit_records.h"

class Image;
struct CapabilityGetter;
namespace capability {
struct ModeLimits;
class ColourChoice;
}

// I/O types of a session: a locally attached device and a network one. Any
// other type cannot connect.
inline constexpr uint32_t kIoTypeUsb = 1;
inline constexpr uint32_t kIoTypeNetwork = 5;

// The page being read. Its deleter comes with it from where it is made, so
// that the client needs only the page reader's name.
using OwnedImage = std::unique_ptr<Image, void (*)(Image*)>;

class NembroScan {
public:
    // No device traffic: every reference nil, every record missing, the
    // defaults of a fresh session.
    NembroScan(const char* io_name, int32_t io_type);
    // Frees every record and the page reader; it does not disconnect (the
    // owner does that first).
    virtual ~NembroScan();
    NembroScan(const NembroScan&) = delete;
    NembroScan& operator=(const NembroScan&) = delete;

    // ---- Connection and interface generation
    // Fetches the root reference over the session's I/O type, picks the
    // newest scan interface the device offers, allocates the records and
    // runs the capability exchange. Called once; a failure leaves the object
    // to be deleted.
    nembro_status Connect();
    // Ends a network connection through its transport and lets go of the
    // references. Always NEMBRO_SUCCESS.
    nembro_status Disconnect();
    void SetSwitchValues(uint32_t dwValue1, uint32_t dwValue2, uint32_t dwValue3);
    int32_t GetExcessLines() const { return lExcessLines; }

    // ---- Capability exchange and cache. Each getter runs the exchange
    // first, which does nothing while the cache is valid, and copies its
    // record into the caller's only on success.
    nembro_status CheckAndGetCapabilities();
    nembro_status CheckAndGetCap2();
    nembro_status CheckAndGetCap();
    nembro_status GetScannerCapabilities(SCANNER_CAPABILITIES* caps);
    nembro_status GetAdfCapabilities(ADF_CAPABILITIES* caps);
    nembro_status GetAdf2Capabilities(ADF2_CAPABILITIES* caps);
    nembro_status GetAdf3Capabilities(ADF3_CAPABILITIES* caps);
    nembro_status GetCompressionCapabilities(COMPRESSION_CAPABILITIES* caps);
    nembro_status GetControlPanelCapabilities(CONTROL_PANEL_CAPABILITIES* caps);
    nembro_status GetQPXCapabilities(QPX_CAPABILITIES* caps);
    nembro_status GetQPX3Capabilities(QPX3_CAPABILITIES* caps);
    // `index`: 0 the film template, 1 the slide template; the caller passes
    // no other.
    nembro_status GetQPX3HODCapabilities(TEMPLATE_CAPABILITIES* caps, int32_t index);
    // `index`: 0 film, 1 slides; the caller passes no other.
    nembro_status GetQPX3MediaCapabilities(MEDIA_CAPABILITIES* caps, int32_t index);
    // `wScanMethod` 0 to 3; the caller passes no other.
    nembro_status GetResCapabilities(uint16_t wScanMethod, RES_CAPABILITIES* caps);
    // The SPF file's size and whether the device marked it encrypted;
    // SCAN_STATUS_NOT_SUPPORTED when the device has none.
    nembro_status GetSPFCapabilities(SPF_CAPABILITIES* caps);
    // The file's first `dwSize` bytes, never more than it holds.
    nembro_status GetSPFData(uint32_t dwSize, BYTE* buffer);

    // ---- Capability translation, second generation
    nembro_status ConvertCapabilitiesTicket2(const ScanCapabilities2& caps);
    void FillOutControlPanelCaps(uint32_t entries, CONTROL_PANEL_CAPABILITIES* caps);
    nembro_status ConvertCapabilitiesTicketStandard(uint32_t coordinates);
    nembro_status ConvertCapabilitiesTicketQPX2(const ScanCapabilities2& caps);
    nembro_status ConvertCapabilities2xTicket(const ScanCapabilities2x& caps2x);
    void LogControlPanel(const CONTROL_PANEL_CAPABILITIES* caps);
    void LogCompressionCaps(const COMPRESSION_CAPABILITIES* caps);

    // ---- Capability translation, first generation
    nembro_status ConvertCapabilitiesTicket(const ScanCapabilities& caps);

    // ---- Job tickets and buffer information
    nembro_status SetScannerParameters(const SCANNER_PARAMETERS* params);
    // `table` holds kGammaTableSize octets.
    nembro_status SetGammaTable(const BYTE* table);
    nembro_status SetCompressionType(uint32_t dwType);
    nembro_status SetCompressionLevel(uint32_t dwValue);
    nembro_status SetDuplex(uint32_t dwValue);
    nembro_status GetDestinationListEntry(uint32_t* entries);
    nembro_status GetScannerVendor(uint32_t* vendor);
    nembro_status ConvertJobTicket(ScanSettings& ticket, const SCANNER_PARAMETERS* params);
    nembro_status ConvertJobTicket2(ScanSettings2& ticket, const SCANNER_PARAMETERS* params);
    void LogScanSettings(const ScanSettings& ticket);
    void LogScanSettings2(const ScanSettings2& ticket);
    nembro_status GetBufferInfo(const SCANNER_PARAMETERS* params, BUFFER_INFO* info);

    // ---- Job control
    // `stage` is written only on failure: 1 the job's submission raised an
    // exception, 2 the realignment fetch failed.
    nembro_status StartScan(int32_t* stage);
    nembro_status ReadScan(BYTE* buffer, uint32_t bytes, uint32_t* read);
    nembro_status StopScan();
    nembro_status Reserve();
    nembro_status Unreserve();
    nembro_status SetUserReadyToScanState(uint32_t state);
    nembro_status GetUserReadyToScanState(uint32_t* state);
    nembro_status GetTMAOrientation(int32_t* orientation);
    // Sets *loaded to 1 when a document is in the feeder, else leaves it.
    nembro_status IsADFReady(BYTE* loaded);
    nembro_status GetRealignmentInfo(::RealignmentInfo& info);
    // Logs the record's members.
    void RealignmentInfo(const ::RealignmentInfo& info);

    // ---- What the client's own state shows to its owner and the tests;
    // only the client's operations change it.
    // STATE_IDLE or STATE_PAUSED (job_state.h).
    int32_t JobState() const { return pd_state; }
    // The submitted job's id; 0 without a job.
    uint32_t JobId() const { return pd_job_id; }
    // True while a page's reader exists.
    bool PageOpen() const { return pd_image != nullptr; }
    const ScanInterfaces& Interfaces() const { return interfaces_; }
    const RealignmentTables& Realignment() const { return realignment_; }

    // ---- The capability cache, which the exchange and the translations fill
    // and the getters copy out; the translation's tests and fuzzer fill and
    // read it directly.
    std::unique_ptr<SCANNER_CAPABILITIES> pd_pScannerCap;
    std::unique_ptr<ADF_CAPABILITIES> pd_pADFCap;
    std::unique_ptr<ADF2_CAPABILITIES> pd_pADF2Cap;
    std::unique_ptr<ADF3_CAPABILITIES> pd_pADF3Cap;
    std::unique_ptr<COMPRESSION_CAPABILITIES> pd_pCompressionCap;
    std::unique_ptr<CONTROL_PANEL_CAPABILITIES> pd_pControlPanelCap;
    std::unique_ptr<QPX_CAPABILITIES> pd_pQPXCap;
    std::unique_ptr<QPX3_CAPABILITIES> pd_pQPX3Cap;
    std::unique_ptr<TEMPLATE_CAPABILITIES> pd_pTemplateCap[kTemplateCount];
    std::unique_ptr<MEDIA_CAPABILITIES> pd_pMediaCap[kTemplateCount];
    std::unique_ptr<RES_CAPABILITIES> pd_pResCaps[kScanMethodCount];
    int32_t pd_got_caps = 0;
    uint32_t pd_scan_vendor = 0;
    _Nembro_String pd_spf_file;
    uint32_t pd_spf_encryption = 0;
    ScanCapabilities2x pd_scan_caps2x;
    // Units per inch of the device's coordinates, as the translation found them.
    int32_t pd_pixel_units = kDefaultPixelUnits;

    // ---- The session's settings, as the scanner object's setters leave them,
    // and its reservation (0: none); the tickets' tests set them directly.
    uint32_t pd_io_type;
    _Nembro_String pd_io_name;
    uint32_t pd_reservation_id = 0;
    uint32_t pd_compression_type = kDefaultCompressionType;
    uint32_t pd_compression_level = kDefaultCompressionLevel;
    uint32_t pd_duplex = 0;
    uint32_t pd_switch1 = 0;
    uint32_t pd_switch2 = 0;
    // The image-log switch handed to the first page of a second-generation job.
    uint32_t pd_switch3 = 0;

    // The client's log writer; a test may put a recording one in its place.
    std::unique_ptr<CLog> pd_log;

private:
    struct JobStep;
    // An action of the job's table: what the transition does once the state
    // has changed; it answers the event that follows from what happened, or
    // JobEvent::None.
    using JobAction = JobEvent (NembroScan::*)(JobStep& step);
    struct JobTransition {
        JobPhase from;
        JobEvent event;
        JobAction action;  // null: nothing to do
        JobPhase to;
    };
    // The job's (state, event) -> (action, next state) table.
    static const JobTransition kJobTransitions[];

    JobPhase Phase() const;
    // Runs `event` and the events that follow it through the table; the
    // step's status.
    nembro_status Fire(JobEvent event, JobStep& step);
    // The one setter of the job's state: pd_state, the job id and the page's
    // reader change here and nowhere else. Entering Idle ends the job (its id
    // is handed to the step); entering Paused from Idle takes the id of the
    // job the step submitted; leaving PageOpen hands the page's reader to
    // the step, entering it takes the reader the step made.
    void Enter(JobPhase to, JobStep& step);

    // The table's actions.
    JobEvent RefuseStart(JobStep& step);
    JobEvent Submit(JobStep& step);
    JobEvent StartFirstPage(JobStep& step);
    JobEvent StartNextPage(JobStep& step);
    JobEvent CancelForRealignment(JobStep& step);
    JobEvent AnswerNoPage(JobStep& step);
    JobEvent ReadPage(JobStep& step);
    JobEvent EndPage(JobStep& step);
    JobEvent EndCancelledPage(JobStep& step);
    JobEvent CancelFailedPage(JobStep& step);
    JobEvent EndBrokenPage(JobStep& step);
    JobEvent Stop(JobStep& step);

    // What the actions share.
    // A ticket of `verified`'s generation made from the scan parameters and
    // submitted; the device's answer becomes `verified`, its job id the
    // step's.
    template <class Ticket>
    nembro_status SubmitTicket(Ticket& verified, JobStep& step);
    // StartPage on the device, then the page's realignment and its reader.
    // `first`: the page is the first of the job this call submitted.
    JobEvent StartPage(JobStep& step, bool first);
    // The page's realignment, fetched when the device may need it, then its
    // reader, made into the step.
    JobEvent StartPageReader(JobStep& step, bool first);
    // The job the step ended is cancelled on the device and its packets read
    // off the connection, through the step's reader or a new one.
    nembro_status CancelAndDrain(JobStep& step);
    void DrainJob(JobStep& step);
    // The device's cancel as the host hears of it.
    void ReportCancelled(JobStep& step);
    // A page reader for the page just started, of the generation in use.
    OwnedImage MakeImage();
    template <class Ticket>
    OwnedImage ImageOf(const Ticket& verified);
    // The verified ticket's input source, of the generation in use.
    uint32_t InputSource() const;
    // One harmless call first when the scan interface's TCP connection died
    // or was ended, so that a job ticket names a live connection.
    void BindLiveConnection();
    // A TCP data connection that holds an unknown rest of the job is ended.
    void EndDataConnection();
    // True, with the refusal logged, when a two-way call named `operation`
    // must not be made now: a page is open.
    bool RefusedWhilePageOpen(const char* operation) const;
    // What a device call that answered `result` came to: an exception it left
    // in pd_ev (see RaisedStatus); else a result other than success, logged
    // by `logResult()` and made a status; else NEMBRO_SUCCESS. Each call's
    // result line is written at the call, its format a literal that the
    // compiler checks against the type the result is passed as there: the
    // lines show it with conversions of their own (%x, %ld).
    template <class LogResult>
    nembro_status CallOutcome(uint32_t result, const char* exceptionLine, LogResult logResult)
    {
        if (pd_ev.exception()) return RaisedStatus(exceptionLine);
        if (result == NEMBRO_SUCCESS) return NEMBRO_SUCCESS;
        logResult();
        return DeviceStatus(result);
    }
    // The exception a device call left in pd_ev, converted (and cleared), and
    // logged by `line` at the error level with the status (%x).
    nembro_status RaisedStatus(const char* line);

    // The device's Reserve and Unreserve with the user-ready attribute
    // around them.
    nembro_status AskReservation();
    nembro_status ReleaseReservation();

    // Each generation's ticket converter and log, by the ticket's type.
    nembro_status ConvertTicket(ScanSettings& t, const SCANNER_PARAMETERS* p) { return ConvertJobTicket(t, p); }
    nembro_status ConvertTicket(ScanSettings2& t, const SCANNER_PARAMETERS* p) { return ConvertJobTicket2(t, p); }
    void LogTicket(const ScanSettings& t) { LogScanSettings(t); }
    void LogTicket(const ScanSettings2& t) { LogScanSettings2(t); }
    // The connection a ticket of either generation names: the one its
    // interface is bound to.
    void BindTicketConnection(bool secondGeneration);
    template <class Ticket>
    nembro_status AskBufferInfo(const SCANNER_PARAMETERS* params, BUFFER_INFO* info);

    // Fetches the root reference for the session's I/O type into `root`;
    // `host` receives the network host asked (nil over USB).
    nembro_status FetchRootReference(_QVL_Object& root, _Nembro_String& host);
    // Narrows the root and queries the device for its scan interfaces.
    nembro_status ChooseInterfaces(_QVL_Object& root);
    // Logs a reference that sends the calls to another host than the one
    // asked for the root reference; the calls still go where it says.
    void NoteReferenceHost(const _QVL_Object& root, const _Nembro_String& asked);
    // Makes every cached record that is missing, zeroed, and keeps those that
    // exist; SCAN_STATUS_NO_MEMORY when one cannot be made.
    nembro_status AllocateRecords();
    // The four resolution records in their state without extended answers,
    // each logged with the exchange's line of its generation.
    void FillDefaultResCaps(bool firstGeneration);
    // The exchange's last step: the SPF file, fetched once per connection.
    nembro_status SpfStep(nembro_status status);
    // The capability translation of a generation, over its traits record
    // (capability_translation.h): the platen's step, then the duplex and
    // feeder steps, then the adapter's for a generation that has one; a
    // failing step ends it with its status.
    template <class G>
    nembro_status TranslateCapabilities(const typename G::Capabilities& caps);
    // The scanner record from the first platen source (or feeder source of a
    // scroll-fed device); SCAN_STATUS_INVALID_PARAMETER when it has no colour
    // or grey mode.
    template <class G>
    nembro_status TranslatePlaten(const typename G::Capabilities& caps);
    // A source's modes into the scanner record (platen) or the third feeder
    // record, with the describing colour and grey modes they offer.
    template <class G, class Record>
    void WalkModes(Record& r, const _QVL_Sequence<typename G::Mode>& modes, capability::ColourChoice& colour,
                   capability::ModeLimits& grey);
    // The compression record from a source's modes.
    template <class G>
    void TranslateCompression(const typename G::Source& source);
    // The duplex limits of every duplex source.
    template <class G>
    void TranslateDuplex(const typename G::Capabilities& caps);
    // The feeder records from the first feeder source;
    // SCAN_STATUS_INVALID_PARAMETER when its modes describe nothing.
    template <class G>
    nembro_status TranslateFeeder(const typename G::Capabilities& caps);
    // A cached record as the getters of one shape hand it out, logging the
    // lines of `getter`: the records in `slots` made where missing, the
    // exchange run (which does nothing while the cache is valid), and the
    // record at `index` copied into `caps` only on success;
    // SCAN_STATUS_INVALID_PARAMETER for an index past the slots.
    template <class T>
    nembro_status GetCachedRecord(const CapabilityGetter& getter, std::span<std::unique_ptr<T>> slots, size_t index,
                                  T* caps);
    // The feeder records of a feeder source: present, the model, its type.
    void StartFeederRecords(bool scrollFed);
    // The feeder records as copies of the scanner record (a device whose
    // only paper path is the feeder).
    void FeederRecordsFromScanner();
    // The third record's masks ORed into the second's, and those into the
    // first's.
    void SpreadFeederMasks();
    // The chosen mode's resolutions in the third record (its optical
    // resolution the X maximum when Y's is smaller, else Y's), then its
    // limits and lists assigned to the other two.
    void SetFeederLimits(const capability::ModeLimits& chosen);
    // A duplex source's limits (its own units) and options.
    void SetDuplexLimits(int32_t xStart, int32_t xExtent, int32_t yStart, int32_t yExtent, int32_t online);
    // The resolution record a source of the extended answer fills.
    static WORD ResolutionScanMethod(uint32_t inputSourceType);
    // The cached maximum X resolution, the sign that the cache was filled;
    // 0 without a record.
    uint16_t ScannerMaximumX() const;

    ScanInterfaces interfaces_;
    _QVL_Environment pd_ev;
    std::unique_ptr<SCANNER_PARAMETERS> pd_pScanParams;
    BYTE pd_gamma_table[kGammaTableSize] = {};
    BYTE pd_gamma_set = 0;
    std::unique_ptr<BUFFER_INFO> pd_buffer_info;
    // The connection the image data arrives on, held for the job.
    HeldConnection pd_listen_point;
    // The last tickets as the device verified them.
    ScanSettings pd_scan_settings;
    ScanSettings2 pd_scan_settings2;
    RealignmentTables realignment_;
    // The job (job_state.h), changed only by Enter.
    int32_t pd_state = STATE_IDLE;
    uint32_t pd_job_id = 0;
    // Output rows beyond the device's line count at the last feeder page end.
    int32_t lExcessLines = 0;
    // Last, so that it goes first (a session may close in the middle of a
    // page): it reads the tables and the connection above.
    OwnedImage pd_image{nullptr, nullptr};
};
