// The commands a document window's document carries (the routing reaches
// them after the active view).
#pragma once

class CQUARVELDoc;

void RegisterDocumentCommands(CQUARVELDoc& doc);
