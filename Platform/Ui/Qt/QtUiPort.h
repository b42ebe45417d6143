// The UI port answered by real Qt windows: message boxes, and each modal
// dialog through the Qt view registered under the dialog's name.
#pragma once

#include <functional>

class QWidget;

#include "UiPort.h"

class CQtUiPort : public IUiPort {
public:
    // Shows the dialog modally and returns its result (IDOK, IDCANCEL...). It
    // is called only for dialogs of the name it was registered under.
    using View = std::function<int(CUiDialog& dialog)>;
    // Registers (or replaces) the view of a dialog name. The shell's folder
    // dialog and the file dialog have theirs from the start.
    static void RegisterView(const char* dialogName, View view);

    // A modeless window's view: open makes and shows its widget, update
    // refreshes it from the model. The port owns the widget until the close.
    struct ModelessView {
        std::function<QWidget*(CUiModeless& window)> open;
        std::function<void(QWidget* widget, CUiModeless& window)> update;
    };
    static void RegisterModelessView(const char* windowName, ModelessView view);

    int ShowMessage(const UiMessage& message) override;
    // Dialogs without a Qt view of their own yet are cancelled.
    int RunDialog(CUiDialog& dialog) override;
    // Windows without a view are not shown. Each change is painted at once:
    // the caller keeps the thread busy between changes.
    void ShowModeless(CUiModeless& window) override;
    void UpdateModeless(CUiModeless& window) override;
    void CloseModeless(CUiModeless& window) override;
};
