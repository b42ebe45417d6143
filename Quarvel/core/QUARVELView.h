// The list pane of a document window. This is the pane's place in the frame;
// the list itself comes with the views.
#pragma once

#include "DocView.h"

class CQUARVELDoc;

class CQUARVELView : public CView {
public:
    CQUARVELDoc* GetDocument() const;
};
