#include "DocumentCommands.h"

#include "CommandIds.h"
#include "QUARVELDoc.h"

void RegisterDocumentCommands(CQUARVELDoc& doc)
{
    CQUARVELDoc* d = &doc;
    // Saving is for configurations: the catalog saves each change at once.
    const auto notInCatalog = [d](CCmdUI& ui) { ui.Enable(!d->IsDeviceCatalog()); };
    doc.Commands().On(
        ID_FILE_SAVE_CONFIGURATION, [d] { d->OnSave(); }, notInCatalog);
    doc.Commands().On(
        ID_FILE_SAVE_RESOURCES, [d] { d->OnSaveConfiguration(); }, notInCatalog);
    RegisterTreeEditingCommands(doc);
    RegisterCatalogCommands(doc);
}
