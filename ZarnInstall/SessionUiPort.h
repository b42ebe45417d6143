// The UI port of the library when the setup loads it: boxes and dialogs go to
// the port the setup host gave the installer session, so that its answers
// and transcript cover them. Without a host port every box gets its default
// button and every dialog is cancelled.
#pragma once

#include <memory>

#include "UiPort.h"

class CSessionUiPort : public IUiPort {
public:
    CSessionUiPort();
    int ShowMessage(const UiMessage& message) override;
    int RunDialog(CUiDialog& dialog) override;
    void ShowModeless(CUiModeless& window) override;
    void UpdateModeless(CUiModeless& window) override;
    void CloseModeless(CUiModeless& window) override;

private:
    std::shared_ptr<CScriptedUiPort> m_unattended;
};
