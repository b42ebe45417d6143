#include "LeftView.h"

#include "QUARVELDoc.h"

CQUARVELDoc* CLeftView::GetDocument() const
{
    return dynamic_cast<CQUARVELDoc*>(CView::GetDocument());
}
