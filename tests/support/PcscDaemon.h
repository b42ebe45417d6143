// pcscd with the virtual readers of vsmartcard-vpcd for the PC/SC tests. Its
// own daemon with a private socket where this machine allows it (pcscd keeps
// its socket at a fixed place, so it runs in a mount namespace of its own
// with a private /run/pcscd; pcsclite's clients follow PCSCLITE_CSOCK_NAME),
// otherwise the system's daemon when it lists the virtual readers. Where
// neither works, Reason() says why and the tests skip.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "TestPrefix.h"
#include "WinSCard.h"

extern char** environ;

namespace ztest {

class PcscDaemon {
public:
    static constexpr const char* kReader0 = "Virtual PCD 00 00";
    static constexpr const char* kReader1 = "Virtual PCD 00 01";
    static constexpr const char* kDriver = "/usr/lib/pcsc/drivers/serial/libifdvpcd.so";

    PcscDaemon()
    {
        if (::access(kDriver, R_OK) != 0) {
            m_reason = "vsmartcard-vpcd is not installed (no " + std::string(kDriver) + ")";
            return;
        }
        if (StartOwn())
            return;
        const std::string own = m_reason;
        ::unsetenv("PCSCLITE_CSOCK_NAME");
        if (HasVirtualReaders()) {
            m_reason.clear();
            return;
        }
        m_reason = "no pcscd of our own (" + own + ") and the system's pcscd does not list \"" + kReader0 + "\"";
    }
    ~PcscDaemon()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            for (int k = 0; k < 100 && ::waitpid(m_pid, &status, WNOHANG) == 0; ++k)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, WNOHANG);
        }
    }
    PcscDaemon(const PcscDaemon&) = delete;
    PcscDaemon& operator=(const PcscDaemon&) = delete;

    // The one daemon of the test program: pcsclite's clients keep the socket
    // they first reached, so a second daemon in the same process is never seen.
    static PcscDaemon& Shared()
    {
        static PcscDaemon daemon;
        return daemon;
    }

    bool Ready() const { return m_reason.empty(); }
    const std::string& Reason() const { return m_reason; }
    bool Own() const { return m_pid > 0; }

private:
    static bool HasVirtualReaders()
    {
        SCARDCONTEXT context = 0;
        if (SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context) != SCARD_S_SUCCESS)
            return false;
        CStringArray names;
        SCardListReaderNames(context, names);
        SCardReleaseContext(context);
        for (INT_PTR k = 0; k < names.GetSize(); ++k)
            if (names[k] == kReader0)
                return true;
        return false;
    }

    bool StartOwn()
    {
        m_dir = std::make_unique<TempDir>();
        const std::string conf = m_dir->path() + "/conf";
        const std::string run = m_dir->path() + "/run";
        ::mkdir(conf.c_str(), 0755);
        ::mkdir(run.c_str(), 0755);
        // The virtual readers listen for a virtual card on a port of their own.
        const int port = FreeTcpPort();
        std::ofstream(conf + "/vpcd") << "FRIENDLYNAME \"Virtual PCD\"\nDEVICENAME /dev/null:" << port << "\nLIBPATH "
                                      << kDriver << "\nCHANNELID " << port << "\n";
        const std::string script = "mkdir -p /run/pcscd && mount --bind '" + run + "' /run/pcscd && exec pcscd -f -c '"
            + conf + "' >'" + m_dir->path() + "/pcscd.log' 2>&1";
        const char* argv[] = {"unshare", "-m", "--propagation", "private", "sh", "-c", script.c_str(), nullptr};
        if (posix_spawnp(&m_pid, "unshare", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
            m_pid = 0;
            m_reason = "unshare cannot be started";
            return false;
        }
        const std::string socket = run + "/pcscd.comm";
        for (int k = 0; k < 250; ++k) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = 0;
                m_reason = "a private mount namespace is not allowed here";
                return false;
            }
            struct stat st;
            if (::stat(socket.c_str(), &st) == 0) {
                ::setenv("PCSCLITE_CSOCK_NAME", socket.c_str(), 1);
                if (HasVirtualReaders())
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        m_reason = "our pcscd did not list the virtual readers within 5 s";
        return false;
    }

    std::unique_ptr<TempDir> m_dir;
    pid_t m_pid = 0;
    std::string m_reason;
};

} // namespace ztest
