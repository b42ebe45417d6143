// The one way tests reach into the ADO layer. The layer keeps what they set
// and read in the seam; the functions below are the tests' own (the tests'
// support library defines them), so the shipped library carries none.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

#include "ComBase.h"

// Told of every statement a connection runs: as given, as sent, and whether it ran.
using AdoStatementObserver = std::function<void(const std::string& given, const std::string& sent, bool ok)>;

struct AdoTestSeam {
    std::atomic<HRESULT> createResult{S_OK}; // CreateInstance fails with it (S_OK: normal)
    std::atomic<int> open{0};                // connections open now (kept ones not counted)
    std::atomic<int> sessionsOpened{0};      // sessions opened with a server since the start
    std::mutex observerLock;
    AdoStatementObserver observer;

    static AdoTestSeam& Get();
};

namespace AdoTest {

// Makes CreateInstance fail with the code (S_OK: normal).
void SetCreateResult(HRESULT hr);
// nullptr removes it.
using StatementObserver = AdoStatementObserver;
void SetStatementObserver(StatementObserver observer);
// How many connections are open now in this process (kept ones not counted).
int OpenConnections();
// How many sessions were opened with the server since the program started.
int SessionsOpened();

} // namespace AdoTest
