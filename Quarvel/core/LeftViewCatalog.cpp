// The Device Catalog window's commands: add, delete, change and test a
// catalog device, carrying a change into the stored configurations.
#include "LeftView.h"

#include "DocumentCommands.h"
#include "QUARVELDoc.h"

void RegisterCatalogCommands(CQUARVELDoc&) {}
