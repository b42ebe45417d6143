// The four message-box styles of the installer's actions. Every box is modal
// and has no owner window.
#pragma once

#include "UiPort.h"

namespace ZarnInstallUi {

// Installer box: add the icon and buttons the message names.
constexpr UINT kInstallerBox = MB_TOPMOST | MB_SETFOREGROUND | MB_TASKMODAL;
// Warning box (0x53030): steps the product can do without.
constexpr UINT kWarningBox = kInstallerBox | MB_SYSTEMMODAL | MB_ICONWARNING;
// Service error box (0x1010).
constexpr UINT kServiceErrorBox = MB_SYSTEMMODAL | MB_ICONERROR;

constexpr const char* kInstallCaption = "Zarn Install";
constexpr const char* kServiceErrorCaption = "ZarnInstall.DLL";

} // namespace ZarnInstallUi

// Installer box with the given caption; flags are the icon and buttons.
int ShowInstallerBox(const char* text, const char* caption = ZarnInstallUi::kInstallCaption, UINT flags = MB_OK);
// Warning box captioned "Zarn Install".
int ShowWarningBox(const char* text);
// Service error box captioned "ZarnInstall.DLL".
int ShowServiceErrorBox(const char* text);
// Class-library box: captioned with the application title ("ZarnInstall").
int ShowLibraryBox(const char* text, UINT flags = MB_OK);
int ShowLibraryBox(UINT stringId, UINT flags = MB_OK);
