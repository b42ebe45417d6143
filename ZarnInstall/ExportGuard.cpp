#include "ExportGuard.h"

namespace ZarnInstallExport {

void ReportEscapedException(const char* action, const char* what)
{
    try {
        CString text;
        text.Format("%s failed with an unexpected error", action);
        if (what && *what)
            text += CString(":\n") + what;
        else
            text += ".";
        ShowInstallerBox(text, ZarnInstallUi::kInstallCaption, MB_ICONERROR);
    } catch (...) {
        // The setup is C code: the action fails, whatever the box did.
    }
}

} // namespace ZarnInstallExport
