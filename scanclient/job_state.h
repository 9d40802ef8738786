// The states of a scan job as the client sees it, the events that move it,
// and the table of (state, event) -> (action, next state) that StartScan,
// ReadScan, StopScan and every cancel go through.
//
//   Idle --StartScan--> submit the job --Submitted--> Paused: start the first page
//   Paused --StartScan--> start the next page
//   Paused --PageStarted--> PageOpen (its reader exists)
//   Paused --RealignmentFailed | StopScan--> Idle: cancel the job and drain it
//   PageOpen --StartScan--> PageOpen: refused
//   PageOpen --ReadScan--> read into the caller's buffer
//   PageOpen --PageEnded--> Paused;  --JobEnded--> Idle
//   PageOpen --DeviceCancelled--> Idle;  --PageFailed | StopScan--> Idle: cancel and drain
//   PageOpen --PageBroken--> Idle: end the data connection and the reservation
//   Idle, Paused --ReadScan--> no page to read;  Idle --StopScan--> Idle
//
// A job leaves the device only through Idle, and every way into Idle ends it:
// the job id goes with the state. While a page is open its packets share the
// connection with the replies of device calls, so no two-way call is made
// then: the GIOP client would read the page's octets as a message.
#pragma once

#include <cstdint>

// pd_state: the device has no job of this client's, or a job is submitted
// (a page is being read or the job waits for its next page).
inline constexpr int32_t STATE_IDLE = 0;
inline constexpr int32_t STATE_PAUSED = 2;

// pd_state refined by whether a page's reader exists.
enum class JobPhase : uint8_t { Idle, Paused, PageOpen };

enum class JobEvent : uint8_t {
    None,               // an action that leads to no further event
    StartScan,          // the host asks for a page
    Submitted,          // the device took the job
    PageStarted,        // the page is started and its reader made
    RealignmentFailed,  // the page's realignment could not be had
    ReadScan,           // the host asks for the page's rows
    PageEnded,          // the page's end, more pages to come
    JobEnded,           // the page's end with the job's
    DeviceCancelled,    // the device cancelled the job
    PageFailed,         // this side ended the page while the device may still send it
    PageBroken,         // a packet did not arrive whole: the connection's place is lost
    StopScan,           // the host cancels
};
