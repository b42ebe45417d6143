// Pings an IP address with the system's ping and shows its output line by
// line while it runs. A run starts as soon as the dialog opens; "&Test"
// reads "&Cancel" while one is going.
#pragma once

#include <functional>
#include <map>
#include <memory>

#include "Dialog.h"
#include "MessageSink.h"
#include "RedirectedProcess.h"

class CdlgPing : public CDialog {
public:
    enum { IDD = 138, IDC_RESULTS = 1000, IDC_PORT = 1014, IDC_TEST = 1015, IDC_IPADDRESS = 1034 };
    static constexpr int kMinPort = 1024;
    static constexpr int kMaxPort = 65535;

    CdlgPing(const char* ipAddress, int port, HWND parent = nullptr);
    // A run still going is stopped; its late lines are freed, never shown.
    ~CdlgPing() override;

    const char* DialogName() const override { return "Ping"; }
    BOOL OnInitDialog() override;
    // "Close": the port must be in range.
    bool OnOK() override;
    // Esc or the close box, also during a run.
    void OnCancel();
    // "&Test" / "&Cancel".
    void OnTest();
    LRESULT OnLine(WPARAM wParam, LPARAM lParam);
    LRESULT OnFinished(WPARAM wParam, LPARAM lParam);

    // Delivers what the runner posted (the window calls it when woken).
    void PumpMessages();
    // The window's wake-up, called from the reader thread.
    void SetWaker(std::function<void()> waker);
    // Called after every change of what the window shows.
    void SetChangedHandler(std::function<void()> changed) { m_onChanged = std::move(changed); }

    // The command line of a run for the address shown.
    CString CommandLine() const;
    bool IsRunning() const { return m_bRunning; }
    // Runs started and not yet finished (cancelled ones included).
    size_t OpenRuns() const { return m_runs.size(); }

    CRedirectedProcess* m_pProcess = nullptr; // the current run
    bool m_bRunning = false;
    DWORD m_dwIpAddress; // first field in the high byte
    CString m_strIpAddress;
    int m_nPort;
    CString m_strOutput;

    // What the controls show.
    CString m_strTestCaption = "&Test";
    bool m_bCloseEnabled = true;
    CString m_strResults;

private:
    // The class library's range check of the port; the message is shown when out of range.
    bool CheckPort();
    void StopCurrentRun();
    void Changed();

    std::shared_ptr<CMessageSink> m_sink;
    // Each run has its own user value, so that a Cancel then Test cannot mix two runs.
    LPARAM m_lCurrentRun = 0;
    LPARAM m_lLastRun = 0;
    std::map<LPARAM, CRedirectedProcess*> m_runs;
    std::function<void()> m_onChanged;
};
