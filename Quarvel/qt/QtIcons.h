// The toolbar's small icons, drawn here for this program.
#pragma once

#include <QIcon>

#include "WinTypes.h"

namespace QtIcons {
// The icon of a toolbar command; a plain frame for a command without a picture.
QIcon ForCommand(UINT id, int width = 18, int height = 16);
} // namespace QtIcons
