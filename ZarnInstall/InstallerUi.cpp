/*
 * Thin wrappers that pair the text with the flag sets and captions from InstallerUi.h. The
 * installer box ORs the caller's flags into its base style, the warning and service error boxes
 * use fixed styles, and the library boxes go through AfxMessageBox.
 */
#include "InstallerUi.h"

int ShowInstallerBox(const char* text, const char* caption, UINT flags)
{
    return MessageBox(nullptr, text, caption, ZarnInstallUi::kInstallerBox | flags);
}

int ShowWarningBox(const char* text)
{
    return MessageBox(nullptr, text, ZarnInstallUi::kInstallCaption, ZarnInstallUi::kWarningBox);
}

int ShowServiceErrorBox(const char* text)
{
    return MessageBox(nullptr, text, ZarnInstallUi::kServiceErrorCaption, ZarnInstallUi::kServiceErrorBox);
}

int ShowLibraryBox(const char* text, UINT flags)
{
    return AfxMessageBox(text, flags);
}

int ShowLibraryBox(UINT stringId, UINT flags)
{
    return AfxMessageBox(stringId, flags);
}
