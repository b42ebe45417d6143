// Children started with pipes as their standard handles, as the console
// runner starts them: output read to the end of the pipe, input written,
// the process group ended, the current folder, the pipe errors.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "FileApi.h"
#include "KernelObject.h"
#include "ProcessApi.h"
#include "WinError.h"

namespace {

// Owns the handles of one started child. The destructor closes whichever handles are still set, so
// a test that closes one itself must set it to null, as InputReachesTheChild does.
struct Child {
    HANDLE process = nullptr;
    HANDLE output = nullptr; // our end of the child's standard output
    HANDLE input = nullptr; // our end of the child's standard input

    ~Child()
    {
        for (HANDLE h : {process, output, input})
            if (h)
                CloseHandle(h);
    }
};

// Starts commandLine with pipes on its standard input and output.
bool Start(const std::string& commandLine, Child& child, LPCSTR folder = nullptr)
{
    HANDLE outRead = nullptr, outWrite = nullptr, inRead = nullptr, inWrite = nullptr;
    if (!CreatePipe(&outRead, &outWrite, nullptr, 0) || !CreatePipe(&inRead, &inWrite, nullptr, 0))
        return false;
    STARTUPINFO si{};
    si.cb = sizeof si;
    // Standard output and standard error share the write end of one pipe, so the parent reads both
    // as a single stream in the order they were written.
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = inRead;
    si.hStdOutput = outWrite;
    si.hStdError = outWrite;
    PROCESS_INFORMATION pi{};
    std::string line = commandLine;
    // Handle inheritance is TRUE so that the child receives the pipe ends placed in si.
    const BOOL ok = CreateProcess(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, folder, &si, &pi);
    // The child holds its own copies: ours must go, or the pipe never ends.
    CloseHandle(outWrite);
    CloseHandle(inRead);
    // Our ends are stored even when CreateProcess fails, so the Child destructor still closes
    // them.
    child.output = outRead;
    child.input = inWrite;
    child.process = ok ? pi.hProcess : nullptr;
    return ok;
}

// Reads 256 bytes at a time until ReadFile fails. The error it leaves is handed back through
// lastError, so a caller can tell a broken pipe (every writer gone) from any other failure.
std::string ReadToEnd(HANDLE pipe, DWORD& lastError)
{
    std::string text;
    char buffer[256];
    DWORD read = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &read, nullptr))
        text.append(buffer, read);
    lastError = GetLastError();
    return text;
}

TEST(ProcessPipes, OutputIsReadToTheEndOfThePipeAndTheExitCodeKept)
{
    Child child;
    ASSERT_TRUE(Start("/bin/sh -c \"echo out; echo err 1>&2; exit 3\"", child));
    DWORD error = 0;
    EXPECT_EQ("out\nerr\n", ReadToEnd(child.output, error));
    EXPECT_EQ(static_cast<DWORD>(ERROR_BROKEN_PIPE), error);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(child.process, 10000));
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeProcess(child.process, &code));
    EXPECT_EQ(3u, code);
}

TEST(ProcessPipes, InputReachesTheChild)
{
    Child child;
    ASSERT_TRUE(Start("/bin/cat", child));
    const std::string text = "line one\nline two\n";
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(child.input, text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
    EXPECT_EQ(text.size(), written);
    // Closing our input end gives cat the end of its input, so it exits and its output pipe ends.
    // Without this, ReadToEnd would never return. The handle is set to null so the destructor does
    // not close it twice.
    CloseHandle(child.input);
    child.input = nullptr;
    DWORD error = 0;
    EXPECT_EQ(text, ReadToEnd(child.output, error));
}

TEST(ProcessPipes, TerminateEndsTheChildAndWhatItStarted)
{
    Child child;
    // The grandchild holds the output pipe: only ending the group ends the pipe.
    ASSERT_TRUE(Start("/bin/sh -c \"sleep 60 & sleep 60\"", child));
    // The child is still running right after the start, so its exit code reads STILL_ACTIVE.
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeProcess(child.process, &code));
    EXPECT_EQ(static_cast<DWORD>(STILL_ACTIVE), code);
    ASSERT_TRUE(TerminateProcess(child.process, 7));
    DWORD error = 0;
    // The read ends with nothing and a broken pipe only if the background sleep, which also holds
    // the pipe, was ended too.
    EXPECT_EQ("", ReadToEnd(child.output, error));
    EXPECT_EQ(static_cast<DWORD>(ERROR_BROKEN_PIPE), error);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(child.process, 10000));
    ASSERT_TRUE(GetExitCodeProcess(child.process, &code));
    EXPECT_EQ(7u, code);
    EXPECT_FALSE(TerminateProcess(child.process, 0)) << "an ended process cannot be ended again";
}

TEST(ProcessPipes, TheChildStartsInTheFolderAsked)
{
    Child child;
    ASSERT_TRUE(Start("/bin/pwd", child, "/tmp"));
    DWORD error = 0;
    EXPECT_EQ("/tmp\n", ReadToEnd(child.output, error));
}

TEST(ProcessPipes, WritingToAPipeNobodyReadsFailsWithoutASignal)
{
    HANDLE read = nullptr, write = nullptr;
    ASSERT_TRUE(CreatePipe(&read, &write, nullptr, 0));
    CloseHandle(read);
    // written starts at 5 so that the check below proves a failed WriteFile sets it to 0.
    DWORD written = 5;
    EXPECT_FALSE(WriteFile(write, "x", 1, &written, nullptr));
    // The test keeps running after the write, which shows that writing to the closed pipe raised
    // no signal that stops the process.
    EXPECT_EQ(static_cast<DWORD>(ERROR_NO_DATA), GetLastError());
    EXPECT_EQ(0u, written);
    CloseHandle(write);
}

TEST(ProcessPipes, AMissingProgramIsNotFound)
{
    Child child;
    EXPECT_FALSE(Start("/nonexistent/program -x", child));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
}

TEST(ProcessPipes, ADuplicatedEndKeepsThePipeOpen)
{
    HANDLE read = nullptr, write = nullptr, copy = nullptr;
    ASSERT_TRUE(CreatePipe(&read, &write, nullptr, 0));
    // DUPLICATE_CLOSE_SOURCE closes write, so copy is the only writer left.
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), write, GetCurrentProcess(), &copy, 0, FALSE,
                                DUPLICATE_SAME_ACCESS | DUPLICATE_CLOSE_SOURCE));
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(copy, "ab", 2, &n, nullptr));
    CloseHandle(copy);
    char buffer[4];
    ASSERT_TRUE(ReadFile(read, buffer, sizeof buffer, &n, nullptr));
    EXPECT_EQ("ab", std::string(buffer, n));
    // Once copy is closed, the pipe has no writer, so the second read fails with
    // ERROR_BROKEN_PIPE. This shows the duplicate alone had kept the pipe open.
    EXPECT_FALSE(ReadFile(read, buffer, sizeof buffer, &n, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_BROKEN_PIPE), GetLastError());
    CloseHandle(read);
}

} // namespace
