// The UI port answered by real Qt message boxes.
#pragma once

#include "UiPort.h"

class CQtUiPort : public IUiPort {
public:
    int ShowMessage(const UiMessage& message) override;
    // Dialogs without a Qt window of their own yet are cancelled.
    int RunDialog(CUiDialog& dialog) override;
};
