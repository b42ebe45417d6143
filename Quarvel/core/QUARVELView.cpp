#include "QUARVELView.h"

#include "QUARVELDoc.h"

CQUARVELDoc* CQUARVELView::GetDocument() const
{
    return dynamic_cast<CQUARVELDoc*>(CView::GetDocument());
}
