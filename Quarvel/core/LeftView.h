// The tree pane of a document window. This is the pane's place in the frame
// and the calls the frames make on it; the tree itself comes with the views.
#pragma once

#include "DocView.h"

class CQUARVELDoc;

class CLeftView : public CView {
public:
    CQUARVELDoc* GetDocument() const;
    // Asked before a resource-layout configuration's window closes; false keeps it open.
    virtual bool CheckResourcesConfigured() { return true; }
    // Creates a new configuration's resources from the names its document kept.
    virtual void CreateApplicationResources() {}
};
