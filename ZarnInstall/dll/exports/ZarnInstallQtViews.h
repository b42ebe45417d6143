// What a program whose user interface is Qt windows offers the installer
// library it loads: the registration of views with its Qt UI port. The
// library registers the views of its own dialogs when it is loaded into a
// process that defines these and runs a QApplication (DllEntry.cpp); a
// process without them (the headless setup host, tests) loads it all the same.
#pragma once

#include "QtUiPort.h"

extern "C" {
void ZarnRegisterQtView(const char* dialogName, CQtUiPort::View view);
void ZarnRegisterQtModelessView(const char* windowName, CQtUiPort::ModelessView view);
}
