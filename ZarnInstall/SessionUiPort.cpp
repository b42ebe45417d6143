/*
 * Sends each box and dialog to the host port that ZMsi::GetUiPort returns at the moment of the
 * call, and falls back to the scripted port otherwise. The host is looked up on every call, so a
 * port given after construction is still used. Modeless windows are only shown when a host exists;
 * otherwise those calls do nothing.
 */
#include "SessionUiPort.h"

#include "MsiHost.h"

CSessionUiPort::CSessionUiPort() : m_unattended(std::make_shared<CScriptedUiPort>()) {}

int CSessionUiPort::ShowMessage(const UiMessage& message)
{
    if (auto host = ZMsi::GetUiPort())
        return host->ShowMessage(message);
    return m_unattended->ShowMessage(message);
}

int CSessionUiPort::RunDialog(CUiDialog& dialog)
{
    if (auto host = ZMsi::GetUiPort())
        return host->RunDialog(dialog);
    return m_unattended->RunDialog(dialog);
}

void CSessionUiPort::ShowModeless(CUiModeless& window)
{
    if (auto host = ZMsi::GetUiPort())
        host->ShowModeless(window);
}

void CSessionUiPort::UpdateModeless(CUiModeless& window)
{
    if (auto host = ZMsi::GetUiPort())
        host->UpdateModeless(window);
}

void CSessionUiPort::CloseModeless(CUiModeless& window)
{
    if (auto host = ZMsi::GetUiPort())
        host->CloseModeless(window);
}
