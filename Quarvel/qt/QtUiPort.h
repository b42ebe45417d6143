// The UI port answered by real Qt message boxes.
#pragma once

#include "UiPort.h"

class CQtUiPort : public IUiPort {
public:
    int ShowMessage(const UiMessage& message) override;
    // Dialogs without a Qt window of their own (here or registered by name) are cancelled.
    int RunDialog(CUiDialog& dialog) override;
};
