// The one way tests reach into the utility's core: it consults the seam, the
// helpers below are the tests' own (defined in the tests' support library).
#pragma once

#include <atomic>

struct QuarvelTestSeam {
    std::atomic<int> serialPortListBuilds{0}; // lists read from the registry in this process
    std::atomic<int> serialPortListGeneration{0}; // a change makes the next Instance() read the registry again
    std::atomic<int> liveRedirectedProcesses{0}; // runner records alive now

    static QuarvelTestSeam& Get();
};

namespace QuarvelTesting {
// The next CSerialPortList::Instance() reads the registry again.
void ForgetSerialPortList();
// How often a serial port list was read from the registry in this process.
int SerialPortListBuilds();
// Runner records alive now (tests wait for runs to let go of theirs).
int LiveRedirectedProcesses();
// Puts every shared state value back to its start (for a second application object).
void ResetAppState();
} // namespace QuarvelTesting
