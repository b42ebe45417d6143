#include "dlgPing.h"

#include "DataExchange.h"
#include "WinSock2.h"

CdlgPing::CdlgPing(const char* ipAddress, int port, HWND)
    : CDialog(IDD),
      m_dwIpAddress(ntohl(inet_addr(ipAddress ? ipAddress : ""))),
      m_strIpAddress(ipAddress),
      m_nPort(port),
      m_sink(std::make_shared<CMessageSink>())
{
}

CdlgPing::~CdlgPing()
{
    StopCurrentRun();
    for (auto& run : m_runs)
        CRedirectedProcess::Stop(run.second);
    // From here on the runs free their own records and lines.
    m_sink->Revoke();
}

BOOL CdlgPing::OnInitDialog()
{
    SetWindowText("Ping");
    OnTest();
    return TRUE;
}

bool CdlgPing::CheckPort()
{
    return DataExchange::MinMaxInt(*this, IDC_PORT, m_nPort, kMinPort, kMaxPort);
}

CString CdlgPing::CommandLine() const
{
    // Four echoes, as the other system's ping does by default, so that a run ends.
    return FormatString("ping -c 4 %u.%u.%u.%u", (m_dwIpAddress >> 24) & 0xFF, (m_dwIpAddress >> 16) & 0xFF,
                        (m_dwIpAddress >> 8) & 0xFF, m_dwIpAddress & 0xFF);
}

void CdlgPing::OnTest()
{
    CheckPort(); // the button's action goes on regardless
    if (m_strTestCaption == "&Test") {
        m_strTestCaption = "&Cancel";
        m_bCloseEnabled = false;
        m_strResults.Empty();
        m_strOutput.Empty();
        m_bRunning = true;
        const LPARAM run = ++m_lLastRun;
        auto* record = new CRedirectedProcess(CommandLine(), m_sink, run);
        // Held before Start: its finished message may be waiting already.
        m_runs[run] = record;
        m_lCurrentRun = run;
        m_pProcess = record;
        if (!CRedirectedProcess::Start(record)) {
            m_runs.erase(run); // freed by the runner
            m_pProcess = nullptr;
        }
    } else {
        StopCurrentRun();
        m_bRunning = false;
        m_strTestCaption = "&Test";
        m_bCloseEnabled = true;
        m_strOutput.Empty();
        m_strResults.Empty();
        SetWindowText("Ping");
    }
    Changed();
}

void CdlgPing::StopCurrentRun()
{
    if (m_pProcess)
        CRedirectedProcess::Stop(m_pProcess); // the record stays until its finished message
    m_pProcess = nullptr;
    m_lCurrentRun = 0;
}

LRESULT CdlgPing::OnLine(WPARAM wParam, LPARAM lParam)
{
    auto* line = reinterpret_cast<CString*>(wParam);
    if (lParam == m_lCurrentRun) {
        if (m_bRunning) {
            m_strOutput = m_strOutput + "\r\n" + *line;
            m_strResults = m_strOutput;
        } else {
            m_strOutput.Empty();
            m_strResults.Empty();
        }
        Changed();
    }
    delete line;
    return 0;
}

LRESULT CdlgPing::OnFinished(WPARAM, LPARAM lParam)
{
    auto it = m_runs.find(lParam);
    if (it != m_runs.end()) {
        delete it->second;
        m_runs.erase(it);
    }
    // A cancelled run that ends late leaves the run that followed it alone.
    if (lParam != m_lCurrentRun && m_lCurrentRun != 0)
        return 0;
    m_pProcess = nullptr;
    m_lCurrentRun = 0;
    m_bRunning = false;
    m_strOutput.Empty();
    m_strTestCaption = "&Test";
    m_bCloseEnabled = true;
    Changed();
    return 0;
}

bool CdlgPing::OnOK()
{
    return CheckPort();
}

void CdlgPing::OnCancel()
{
    StopCurrentRun();
    m_bRunning = false;
}

void CdlgPing::PumpMessages()
{
    m_sink->Pump([this](UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WEXO_LINE)
            OnLine(wParam, lParam);
        else if (message == WEXO_FINISHED)
            OnFinished(wParam, lParam);
    });
}

void CdlgPing::SetWaker(std::function<void()> waker)
{
    m_sink->SetWaker(std::move(waker));
}

void CdlgPing::Changed()
{
    if (m_onChanged)
        m_onChanged();
}
