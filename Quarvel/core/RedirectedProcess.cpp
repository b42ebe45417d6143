/*
 * Runs a command line as a hidden child and forwards what it writes to a message sink as posted
 * messages. Start launches the child, posts the process handle, and hands the heap record to a
 * detached thread running ReadOutput. That thread reads the pipe, posts each line, and ends with
 * WEXO_FINISHED, which also passes ownership of the record back. The global test seam counts every
 * record created and destroyed, so tests can wait until all runs have been freed.
 */
#include "RedirectedProcess.h"

#include <cstring>
#include <system_error>
#include <thread>

#include "WinError.h"
#include "FileApi.h"
#include "KernelObject.h"
#include "MswProcess.h"
#include "ProcessApi.h"
#include "QuarvelTestSeam.h"

// These IDs are fixed once, during static initialisation; every process that registers the same
// string gets the same value.
const UINT WEXO_FINISHED = RegisterWindowMessage("WEXO_FINISHED-{D741F7E0-9F58-11d5-A043-006067718D04}");
const UINT WEXO_LINE = RegisterWindowMessage("WEXO_LINE-{D741F7E1-9F58-11d5-A043-006067718D04}");
const UINT WEXO_PROCESS_HANDLE = RegisterWindowMessage("WEXO_PROCESS_HANDLE-{D741F7E2-9F58-11d5-A043-006067718D04}");

namespace {

void PostLine(const std::shared_ptr<CMessageSink>& target, CString* line, LPARAM user)
{
    // The line travels as wParam; the lambda deletes it only when the message never reaches the
    // window, so the string is freed exactly once.
    PostMessage(target, WEXO_LINE, reinterpret_cast<WPARAM>(line), user, [line] { delete line; });
}

} // namespace

CRedirectedProcess::CRedirectedProcess(const CString& commandLine, std::shared_ptr<CMessageSink> target,
                                       LPARAM userValue)
    : m_strCommandLine(commandLine),
      m_pTarget(std::move(target)),
      m_lUserValue(userValue)
{
    // The destructor undoes this count, so the counter is the number of records still alive.
    ++QuarvelTestSeam::Get().liveRedirectedProcesses;
}

CRedirectedProcess::~CRedirectedProcess()
{
    // ReadOutput closes the read end and clears the handle itself, so this close only covers a
    // record freed before reading started.
    if (m_hReadPipe)
        CloseHandle(m_hReadPipe);
    if (m_hProcess)
        CloseHandle(m_hProcess);
    --QuarvelTestSeam::Get().liveRedirectedProcesses;
}

bool CRedirectedProcess::Start(CRedirectedProcess* record)
{
    record->m_hReadPipe = nullptr;
    record->m_hProcess = nullptr;

    HANDLE readEnd = nullptr, process = nullptr;
    bool pipeMade = false;
    // A failure can come after the pipe was made, and pipeMade reports whether it did.
    const DWORD error = MswProcess::StartRedirected(record->m_strCommandLine, readEnd, process, &pipeMade);
    if (error != ERROR_SUCCESS) {
        // Without a pipe there is no run to finish.
        if (pipeMade)
            PostMessage(record->m_pTarget, WEXO_FINISHED, error, record->m_lUserValue);
        delete record;
        // Set last, after the delete, so the caller's GetLastError still sees the start error.
        SetLastError(error);
        return false;
    }

    record->m_hProcess = process;
    record->m_hReadPipe = readEnd;
    // The record keeps this handle, and its destructor closes it.
    PostMessage(record->m_pTarget, WEXO_PROCESS_HANDLE, reinterpret_cast<WPARAM>(process), record->m_lUserValue);

    try {
        std::thread(ReadOutput, record).detach();
    } catch (const std::system_error& e) {
        const DWORD error = static_cast<DWORD>(e.code().value());
        // A system_error carrying code 0 still reports a failure, as ERROR_NOT_ENOUGH_MEMORY.
        PostMessage(record->m_pTarget, WEXO_FINISHED, error ? error : ERROR_NOT_ENOUGH_MEMORY, record->m_lUserValue);
        delete record;
        return false;
    }
    return true;
}

UINT CRedirectedProcess::ReadOutput(LPVOID param)
{
    auto* record = static_cast<CRedirectedProcess*>(param);
    // Copied out first, because the record can be deleted through the final message's lambda.
    const std::shared_ptr<CMessageSink> target = record->m_pTarget;
    const LPARAM user = record->m_lUserValue;

    auto* pending = new CString;
    // One byte more than each read, so a full 1024-byte read can still be terminated.
    char buffer[1025];
    DWORD error = ERROR_SUCCESS;
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(record->m_hReadPipe, buffer, 1024, &read, nullptr)) {
            error = GetLastError();
            break;
        }
        if (read == 0)
            break;
        buffer[read] = '\0';
        // A zero byte ends the chunk.
        const size_t length = std::strlen(buffer);
        size_t start = 0;
        for (size_t i = 0; i < length; ++i) {
            if (buffer[i] != '\n')
                continue;
            // Example: the chunk "ab\r\ncd" posts "ab" and leaves "cd" pending for the next read.
            pending->Append(buffer + start, static_cast<int>(i - start));
            // One carriage return before the line feed goes, also when it came in the previous read.
            if (!pending->IsEmpty() && (*pending)[pending->GetLength() - 1] == '\r')
                pending->Delete(pending->GetLength() - 1);
            PostLine(target, pending, user);
            pending = new CString;
            start = i + 1;
        }
        pending->Append(buffer + start, static_cast<int>(length - start));
    }

    CloseHandle(record->m_hReadPipe);
    record->m_hReadPipe = nullptr;
    if (!pending->IsEmpty())
        PostLine(target, pending, user);
    else
        delete pending;
    // The last touch of the record: if the window never takes this message,
    // nobody else would free it.
    PostMessage(target, WEXO_FINISHED, error == ERROR_BROKEN_PIPE ? 0 : error, user, [record] { delete record; });
    return 0;
}

bool CRedirectedProcess::Stop(CRedirectedProcess* record)
{
    // False when there is no record, no process handle, or termination fails; the child exits with
    // code 0.
    return record && record->m_hProcess && TerminateProcess(record->m_hProcess, 0);
}

QuarvelTestSeam& QuarvelTestSeam::Get()
{
    // A function-local static, built on first use; C++ makes that first construction thread-safe.
    static QuarvelTestSeam seam;
    return seam;
}
