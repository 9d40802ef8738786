/*
 * Builds one-line error reports and writes them to standard output. MSD_ReportError and
 * MSD_ReportAssert both go through WriteReport, which looks up the module's name in the process's
 * table and has MSD_FormatReport join the header and the message. Only the message passes through
 * ExpandPlaceholders, so a '%' in a prefix or module name is printed literally. The module table
 * takes no lock, so registration has to be finished before threads report.
 */
#include "broker/transport/os/msd_error.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>

namespace {

struct KindName {
    int32_t kind;
    const char* text;
};

constexpr KindName kKindNames[] = {
    {MSD_GenericError, "Generic Error"},
    {MSD_HardwareError, "Hardware Error"},
    {MSD_HardwareException, "Hardware Exception"},
    {MSD_UnhandledInterrupt, "Unhandled Interrupt"},
    {MSD_PeripheralError, "Peripheral Error"},
    {MSD_NoHandles, "No Handles"},
    {MSD_OutOfMemory, "Out of Memory"},
    {MSD_CannotSpawnTask, "Cannot Spawn Task"},
    {MSD_CorruptedMemory, "Corrupted Memory"},
    {MSD_InvalidParameter, "Invalid Parameter"},
    {MSD_FunctionFailed, "Function Failed"},
    {MSD_Download, "Download"},
    {MSD_BadClient, "Bad Client"},
    {MSD_Deadlock, "Deadlock"},
    {MSD_HungTask, "Hung Task"},
    {MSD_StuckTask, "Stuck Task"},
    {MSD_ErrorRepeat, "Error Repeat"},
    {MSD_StackOverflow, "Stack Overflow"},
    {MSD_BadState, "Bad State"},
    {MSD_ServiceMissing, "Service Missing"},
    {MSD_UserSpecified, "User Specified"},
};

constexpr const char* kUnknownKind = "Unknown Error";
// As the C library prints a missing text.
constexpr const char* kMissingText = "(null)";

// These sets follow the order in which a placeholder is parsed. As '0' is a flag, "%08lx" splits
// into flag 0, width 8, length l and conversion x.
constexpr std::string_view kFlagChars = "-+ #0";
constexpr std::string_view kLengthChars = "hljztL";
constexpr std::string_view kIntegerConversions = "diouxXc";

// Reads a run of digits at `at`, keeping at most kOSReportWidestField.
int ReadField(std::string_view text, size_t& at)
{
    int value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        // Capping at each step keeps the product from overflowing however long the run is, and the
        // remaining digits are still consumed. If the cap were 100, "1234" would go 1, 12, 100,
        // 100.
        value = std::min(value * 10 + (text[at] - '0'), kOSReportWidestField);
        ++at;
    }
    return value;
}

// Expands the integer placeholders of `message` with the six values; every
// other '%' sequence is copied as it stands. Widths and precisions are capped.
std::string ExpandPlaceholders(std::string_view message, const MSD_ReportValues& values)
{
    std::string out;
    size_t nextValue = 0;
    size_t at = 0;
    while (at < message.size()) {
        const size_t percent = message.find('%', at);
        // When no '%' is left, the count is huge and substr clamps it to the rest of the message.
        out.append(message.substr(at, percent - at));
        if (percent == std::string_view::npos) break;
        at = percent + 1;
        if (at < message.size() && message[at] == '%') {
            out += '%';
            ++at;
            continue;
        }
        std::string spec = "%";
        while (at < message.size() && kFlagChars.find(message[at]) != std::string_view::npos) spec += message[at++];
        // Leading zeros were taken as flags above, so 0 here means that no width was written.
        if (const int width = ReadField(message, at); width > 0) spec += std::to_string(width);
        if (at < message.size() && message[at] == '.') {
            ++at;
            spec += '.' + std::to_string(ReadField(message, at));
        }
        while (at < message.size() && kLengthChars.find(message[at]) != std::string_view::npos) ++at;
        // Length letters were skipped without entering spec, because the argument is always an
        // int32_t and "%ld" would expect another size. A conversion outside the integer set, such
        // as "%s" or "%n", never reaches snprintf and uses up no value: the text before its letter
        // is copied here, and the letter follows as plain text on the next pass.
        if (at >= message.size() || kIntegerConversions.find(message[at]) == std::string_view::npos) {
            out.append(message.substr(percent, at - percent));
            continue;
        }
        spec += message[at++];
        // A seventh placeholder and any after it print 0 instead of reading past the six values.
        const int32_t value = nextValue < std::size(values.v) ? values.v[nextValue++] : 0;
        // Width and precision are both capped, so the field holds the longest result, including a
        // sign or a 0x prefix.
        char field[2 * kOSReportWidestField + 16];
        const int length = std::snprintf(field, sizeof field, spec.c_str(), value);
        if (length > 0) out.append(field, std::min(static_cast<size_t>(length), sizeof field - 1));
    }
    return out;
}

void WriteReport(const char* prefix, int32_t moduleId, int32_t subId, int32_t kind, const char* message,
                 const MSD_ReportValues& values)
{
    const std::string line = MSD_FormatReport(prefix, MSD_Modules().name(moduleId), subId, kind, message, values);
    // Written by length, since "%c" with the value 0 puts a NUL inside the line.
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

const char* MSD_ErrorKindName(int32_t kind)
{
    // Searched rather than indexed, because the kinds are not contiguous: they jump from 19 to
    // 128.
    const auto* found = std::find_if(std::begin(kKindNames), std::end(kKindNames),
                                     [kind](const KindName& entry) { return entry.kind == kind; });
    return found == std::end(kKindNames) ? kUnknownKind : found->text;
}

int32_t MSD_ModuleTable::add(const char* name, intptr_t value)
{
    if (used_ == kOSModuleTableSize) return -1;
    entries_[used_] = {name, value};
    return used_++;
}

const char* MSD_ModuleTable::name(int32_t moduleId) const
{
    // The id -1 that a full table gives ends up here too, so such a module can still report, under
    // the missing text.
    if (moduleId < 0 || moduleId >= used_ || entries_[moduleId].name == nullptr) return kMissingText;
    return entries_[moduleId].name;
}

MSD_ModuleTable& MSD_Modules()
{
    static MSD_ModuleTable table;
    return table;
}

void MSD_RegisterModule(int32_t* moduleId, const char* name, intptr_t value)
{
    const int32_t id = MSD_Modules().add(name, value);
    if (moduleId != nullptr) *moduleId = id;
}

std::string MSD_FormatReport(const char* prefix, const char* moduleName, int32_t subId, int32_t kind,
                             const char* message, const MSD_ReportValues& values)
{
    std::string header = std::string(prefix) + "Module " + (moduleName ? moduleName : kMissingText) + ", SubID " +
                         std::to_string(subId) + ", " + MSD_ErrorKindName(kind) + ": ";
    std::string_view text = message ? message : kMissingText;
    const size_t room = kOSReportBufferSize - 2;  // the line feed and the NUL
    // A header that fills the line by itself is cut and the message dropped; this test also keeps
    // the subtraction below from wrapping.
    if (header.size() >= room) {
        header.resize(room);
        text = {};
    } else {
        text = text.substr(0, room - header.size());
    }
    return header + ExpandPlaceholders(text, values) + "\n";
}

void MSD_ReportError(int32_t moduleId, int32_t subId, int32_t kind, const char* message, int32_t v1, int32_t v2,
                     int32_t v3, int32_t v4, int32_t v5, int32_t v6)
{
    WriteReport("ERROR - ", moduleId, subId, kind, message, {{v1, v2, v3, v4, v5, v6}});
}

void MSD_ReportAssert(int32_t condition, int32_t moduleId, int32_t subId, int32_t kind, const char* message,
                      int32_t v1, int32_t v2, int32_t v3, int32_t v4, int32_t v5, int32_t v6)
{
    if (condition) return;
    WriteReport("ASSERT ERROR - ", moduleId, subId, kind, message, {{v1, v2, v3, v4, v5, v6}});
}
