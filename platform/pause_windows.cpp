#include "pause.h"

#include <cstdlib>

#include <windows.h>

// The list of processes, which needs windows.h first.
#include <tlhelp32.h>

#include "output.h"

namespace {

// Whether the process of this id was started before this one, so that it is
// the parent and not a later process that took the id of a parent gone.
bool started_before_this(DWORD process_id) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id);
    if (process == nullptr)
        return false;
    FILETIME its_start, own_start, ignored;
    const bool earlier =
        GetProcessTimes(process, &its_start, &ignored, &ignored, &ignored) &&
        GetProcessTimes(GetCurrentProcess(), &own_start, &ignored, &ignored, &ignored) &&
        CompareFileTime(&its_start, &own_start) < 0;
    CloseHandle(process);
    return earlier;
}

// Whether Explorer started this program: a double click, or its Run box.
bool started_by_explorer() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return false;
    PROCESSENTRY32W entry;
    entry.dwSize = sizeof entry;
    const DWORD own_id = GetCurrentProcessId();
    DWORD parent_id = 0;
    for (BOOL found = Process32FirstW(snapshot, &entry); found && parent_id == 0;
         found = Process32NextW(snapshot, &entry))
        if (entry.th32ProcessID == own_id)
            parent_id = entry.th32ParentProcessID;
    bool explorer = false;
    for (BOOL found = Process32FirstW(snapshot, &entry); found && parent_id != 0;
         found = Process32NextW(snapshot, &entry))
        if (entry.th32ProcessID == parent_id) {
            explorer = lstrcmpiW(entry.szExeFile, L"explorer.exe") == 0;
            break;
        }
    CloseHandle(snapshot);
    return explorer && started_before_this(parent_id);
}

} // namespace

void pause_handoff() {
    flush_output();
    std::system("pause");
}

// A console whose process list holds this program alone was made for it,
// and closes with it. The classic console host shows it in a window of its
// own; Windows Terminal, the default terminal of Windows 11, shows it in a
// tab and keeps the console's own window hidden in some of its versions, so
// that a program that Explorer started counts as shown too. A console at a
// Unix terminal under Wine is the program's own as well, in a window never
// shown.
bool console_closes_on_exit() {
    DWORD mode;
    if (!GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode))
        return false;
    DWORD process_ids[2];
    if (GetConsoleProcessList(process_ids, 2) != 1)
        return false;
    const HWND window = GetConsoleWindow();
    return (window != nullptr && IsWindowVisible(window)) || started_by_explorer();
}
