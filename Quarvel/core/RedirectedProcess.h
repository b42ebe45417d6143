// Runs a console command line in a hidden child and hands every line the
// child writes (standard output and error, one pipe) to a window as posted
// messages, from a reader thread of its own.
#pragma once

#include <memory>

#include "Afx.h"
#include "MessageSink.h"

// Registered once, at start-up. wParam / lParam:
//  WEXO_FINISHED       error code of the run (0: normal end) / user value
//  WEXO_LINE           CString* of one line, freed by the receiver / user value
//  WEXO_PROCESS_HANDLE the child's process handle, not to be closed / user value
extern const UINT WEXO_FINISHED;
extern const UINT WEXO_LINE;
extern const UINT WEXO_PROCESS_HANDLE;

// The record of one run, created on the heap by the caller. After a failed
// Start it is freed already; after a successful one it lives until the
// window has handled WEXO_FINISHED, and the window frees it then. When the
// window revokes its sink first, the run frees its record itself.
class CRedirectedProcess {
public:
    CRedirectedProcess(const CString& commandLine, std::shared_ptr<CMessageSink> target, LPARAM userValue);
    ~CRedirectedProcess();
    CRedirectedProcess(const CRedirectedProcess&) = delete;
    CRedirectedProcess& operator=(const CRedirectedProcess&) = delete;

    static bool Start(CRedirectedProcess* record);
    // The reader thread.
    static UINT ReadOutput(LPVOID record);
    // Ends the child (and what it started); true when that succeeded.
    static bool Stop(CRedirectedProcess* record);

    CString m_strCommandLine;
    std::shared_ptr<CMessageSink> m_pTarget;
    HANDLE m_hReadPipe = nullptr;
    LPARAM m_lUserValue;
    HANDLE m_hProcess = nullptr;
};
