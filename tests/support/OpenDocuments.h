// The documents open under a document manager, counted the way the
// application walks them: each template, then each of its documents.
#pragma once

#include "DocView.h"

namespace ztest {

inline int OpenDocumentCount(const CDocManager& manager)
{
    int count = 0;
    for (POSITION t = manager.GetFirstDocTemplatePosition(); t;) {
        const CDocTemplate* docTemplate = manager.GetNextDocTemplate(t);
        for (POSITION d = docTemplate->GetFirstDocPosition(); d; ++count)
            docTemplate->GetNextDoc(d);
    }
    return count;
}

} // namespace ztest
