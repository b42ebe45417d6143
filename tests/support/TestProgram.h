// Running a program from a test and collecting what it prints.
#pragma once

#include <string>
#include <vector>

namespace ztest {

struct ProgramResult {
    // The exit code; 128 + the signal when a signal ended it; -1 when it
    // could not be started.
    int exitCode = -1;
    std::string out, err;
};

// Runs argv[0] (a path, or a name looked up on PATH) with the arguments that
// follow and waits for it. Standard input is the null device. The variables
// named in unset are taken out of its environment.
ProgramResult RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& unset = {});

// Appends to a user's environment ("NAME=value" entries) the run-time options
// of a sanitized build that this process has (ASAN_OPTIONS, UBSAN_OPTIONS,
// LSAN_OPTIONS): they belong to the build, not to the test, and without them
// a sanitized program runs with the sanitizers' defaults.
void AddSanitizerOptions(std::vector<std::string>& environment);

} // namespace ztest
