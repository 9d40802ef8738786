#include "diag/log_file.h"

#include <algorithm>

#include "platform/handle.h"

// Opened with every kind of sharing, so that other processes may read and
// write the file meanwhile; append-only access puts every write at the end,
// wherever another process left it.
void AppendToLogFile(const char* path, std::string_view bytes)
{
    const HANDLE opened = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE) return;
    const UniqueHandle file(opened);
    if (GetFileType(file.get()) != FILE_TYPE_DISK) return;
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        const DWORD step = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, MAXDWORD));
        if (!WriteFile(file.get(), bytes.data() + done, step, &written, nullptr) || written == 0) break;
        done += written;
    }
}
