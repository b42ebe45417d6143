// The commands a document window's document carries (the routing reaches
// them after the active view).
#pragma once

class CQUARVELDoc;

void RegisterDocumentCommands(CQUARVELDoc& doc);

// The tree pane's editing commands of a configuration window.
void RegisterTreeEditingCommands(CQUARVELDoc& doc);
// The Device Catalog window's commands.
void RegisterCatalogCommands(CQUARVELDoc& doc);
