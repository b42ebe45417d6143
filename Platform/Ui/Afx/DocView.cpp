/*
 * Keeps the ownership links between documents, views, frames and templates consistent as they are
 * made and torn down. A template creates the document, then a frame whose LoadFrame builds views
 * from a CCreateContext. Each view is linked to its frame, which owns and deletes it, and to its
 * document, which only lists it. Closing goes from CFrameWnd::OnClose through CanCloseFrame to
 * either OnCloseDocument or DestroyWindow, and an auto-delete document is deleted once its last
 * view goes. The manager owns the templates and passes save and close requests on to each of them.
 */
#include "DocView.h"

#include <algorithm>

#include "UiPort.h"

// CDocument

CDocument::~CDocument()
{
    // Views that outlive the document (should not happen) lose their pointer.
    for (POSITION p = m_viewList.GetHeadPosition(); p;)
        static_cast<CView*>(m_viewList.GetNext(p))->m_pDocument = nullptr;
    // Unlinks the document from its template's list so that the list never holds a deleted
    // document.
    if (m_pDocTemplate)
        m_pDocTemplate->RemoveDocument(this);
}

void CDocument::SetTitle(const char* title)
{
    m_strTitle = title;
}

BOOL CDocument::OnNewDocument()
{
    DeleteContents();
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::SaveModified()
{
    if (!IsModified())
        return TRUE;
    const CString prompt = FormatString("Save changes to %s?", m_strTitle.GetString());
    // Yes (the default) and No both let the close go ahead; only Cancel keeps the document open.
    switch (AfxMessageBox(prompt, MB_YESNOCANCEL | MB_ICONEXCLAMATION)) {
    case IDCANCEL:
        return FALSE;
    case IDNO:
        return TRUE;
    default:
        return TRUE; // no file form: nothing to write
    }
}

BOOL CDocument::CanCloseFrame(CFrameWnd* frame)
{
    // Another frame of the same document keeps it open.
    for (POSITION p = GetFirstViewPosition(); p;) {
        CView* view = GetNextView(p);
        // Views without a frame are ignored. A single view in some other frame means this is not
        // the last frame, so no save prompt is shown.
        if (view->GetParentFrame() && view->GetParentFrame() != frame)
            return TRUE;
    }
    return SaveModified();
}

void CDocument::OnCloseDocument()
{
    const BOOL autoDelete = m_bAutoDelete;
    m_bAutoDelete = FALSE; // the frames' destruction must not delete us early
    // Each pass removes at least the head view: DestroyWindow detaches every view of that frame
    // from this document, and RemoveView detaches a frameless view.
    while (!m_viewList.IsEmpty()) {
        CView* view = static_cast<CView*>(m_viewList.GetHead());
        CFrameWnd* frame = view->GetParentFrame();
        if (frame)
            frame->DestroyWindow();
        else
            RemoveView(view);
    }
    // Restored only after the views are gone, so the frames' DestroyWindow saw auto-delete off and
    // left the deleting to the check below.
    m_bAutoDelete = autoDelete;
    DeleteContents();
    if (m_bAutoDelete)
        delete this;
}

void CDocument::AddView(CView* view)
{
    // Adding the same view twice does nothing. A view moving over from another document first
    // leaves that document's list, so one document at most lists it.
    if (view->m_pDocument == this)
        return;
    if (view->m_pDocument)
        view->m_pDocument->RemoveView(view);
    m_viewList.AddTail(view);
    view->m_pDocument = this;
}

void CDocument::RemoveView(CView* view)
{
    POSITION p = m_viewList.Find(view);
    // A view that is not in the list is ignored, and its document pointer is left as it is.
    if (!p)
        return;
    m_viewList.RemoveAt(p);
    view->m_pDocument = nullptr;
}

CView* CDocument::GetNextView(POSITION& pos) const
{
    return static_cast<CView*>(m_viewList.GetNext(pos));
}

void CDocument::UpdateAllViews(CView* sender, LPARAM hint, CObject* hintObject)
{
    for (POSITION p = GetFirstViewPosition(); p;) {
        CView* view = GetNextView(p);
        // The sender already shows its own change, so only the other views are told.
        if (view != sender)
            view->OnUpdate(sender, hint, hintObject);
    }
}

// CView

CView::~CView()
{
    // Keeps the document's list from pointing at a deleted view.
    if (m_pDocument)
        m_pDocument->RemoveView(this);
}

// CFrameWnd

CFrameWnd::~CFrameWnd()
{
    // Each view loses its frame pointer before deletion; its destructor then unlinks it from its
    // document, if it still has one.
    for (CView* v : m_views) {
        v->m_pFrame = nullptr;
        delete v;
    }
}

BOOL CFrameWnd::LoadFrame(UINT, CCreateContext* context)
{
    return OnCreateClient(context);
}

BOOL CFrameWnd::OnCreateClient(CCreateContext* context)
{
    // Without a view class the frame simply has no views and still succeeds.
    if (context && context->m_pNewViewClass)
        return CreateView(context) ? TRUE : FALSE;
    return TRUE;
}

CView* CFrameWnd::CreateView(CCreateContext* context, std::function<CView*()> viewClass)
{
    // An explicit view class wins over the context's; with neither, no view is made.
    if (!viewClass)
        viewClass = context ? context->m_pNewViewClass : nullptr;
    if (!viewClass)
        return nullptr;
    CView* view = viewClass();
    if (!view)
        return nullptr;
    // The view is linked to its frame and its document before OnCreate runs, so OnCreate can reach
    // both.
    view->m_pFrame = this;
    m_views.push_back(view);
    if (context && context->m_pCurrentDoc)
        context->m_pCurrentDoc->AddView(view);
    // When OnCreate returns -1, the view is taken back out of the frame and deleted; its
    // destructor removes it from the document.
    if (view->OnCreate() == -1) {
        m_views.pop_back();
        delete view;
        return nullptr;
    }
    return view;
}

void CFrameWnd::InitialUpdateFrame(CDocument* doc, BOOL makeVisible)
{
    // The first view becomes active if no view is, and only then does every view get its initial
    // update.
    if (!m_pActiveView && !m_views.empty())
        SetActiveView(m_views.front());
    for (CView* v : m_views)
        v->OnInitialUpdate();
    m_visible = makeVisible;
}

void CFrameWnd::SetActiveView(CView* view)
{
    CView* old = m_pActiveView;
    // Activating the view that is already active sends nothing. Otherwise the old view hears of
    // its deactivation before the new view hears of its activation.
    if (old == view)
        return;
    m_pActiveView = view;
    if (old)
        old->OnActivateView(FALSE, view, old);
    if (view)
        view->OnActivateView(TRUE, view, old);
}

void CFrameWnd::OnClose()
{
    CDocument* doc = GetActiveDocument();
    // With no active view, the document of the first view is asked instead.
    if (!doc && !m_views.empty())
        doc = m_views.front()->GetDocument();
    if (doc && !doc->CanCloseFrame(this))
        return;
    if (doc) {
        // The document's last frame closes the document with it.
        bool other = false;
        for (POSITION p = doc->GetFirstViewPosition(); p;) {
            CView* v = doc->GetNextView(p);
            if (v->GetParentFrame() != this)
                other = true;
        }
        // When all of the document's views sit in this frame, the whole document closes, and that
        // destroys this frame; otherwise only this frame goes.
        if (!other) {
            doc->OnCloseDocument();
            return;
        }
    }
    DestroyWindow();
}

void CFrameWnd::DestroyWindow()
{
    // A second call made while destroying returns at once.
    if (m_destroying)
        return;
    m_destroying = true;
    if (m_onDestroy)
        m_onDestroy(this);
    // A document left without views goes with its last frame.
    std::vector<CDocument*> orphans;
    for (CView* v : m_views) {
        CDocument* doc = v->GetDocument();
        if (doc) {
            doc->RemoveView(v);
            // A document is collected once, even when several of its views sat in this frame.
            if (doc->GetViewCount() == 0 && doc->m_bAutoDelete
                && std::find(orphans.begin(), orphans.end(), doc) == orphans.end())
                orphans.push_back(doc);
        }
    }
    // The views were already unlinked from their documents, so deleting the frame and its views
    // does not touch the documents that are deleted next.
    delete this;
    for (CDocument* doc : orphans)
        delete doc;
}

// CDocTemplate

CDocTemplate::CDocTemplate(UINT resourceId, DocumentClass doc, FrameClass frame, ViewClass view)
    : m_resourceId(resourceId),
      m_docClass(std::move(doc)),
      m_frameClass(std::move(frame)),
      m_viewClass(std::move(view))
{
}

CDocTemplate::~CDocTemplate()
{
    // Documents still open go with their template (and their windows with them).
    CloseAllDocuments(TRUE);
}

CDocument* CDocTemplate::CreateNewDocument()
{
    // Without a document class there is no document; otherwise the new document is registered with
    // this template.
    CDocument* doc = m_docClass ? m_docClass() : nullptr;
    if (doc)
        AddDocument(doc);
    return doc;
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* doc, CFrameWnd*)
{
    CFrameWnd* frame = m_frameClass ? m_frameClass() : nullptr;
    if (!frame)
        return nullptr;
    CCreateContext context;
    context.m_pCurrentDoc = doc;
    context.m_pNewDocTemplate = this;
    context.m_pNewViewClass = m_viewClass;
    if (!frame->LoadFrame(m_resourceId, &context)) {
        // The views made so far go with the frame; the document stays for the caller.
        for (CView* v : frame->GetViews())
            if (v->GetDocument())
                v->GetDocument()->RemoveView(v);
        delete frame;
        return nullptr;
    }
    return frame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* frame, CDocument* doc, BOOL makeVisible)
{
    frame->InitialUpdateFrame(doc, makeVisible);
}

CDocument* CDocTemplate::OpenDocumentFile(const char* pathName, BOOL makeVisible)
{
    CDocument* doc = CreateNewDocument();
    if (!doc)
        return nullptr;
    const BOOL autoDelete = doc->m_bAutoDelete;
    doc->m_bAutoDelete = FALSE; // a failed frame must not take the document with it
    CFrameWnd* frame = CreateNewFrame(doc, nullptr);
    doc->m_bAutoDelete = autoDelete;
    if (!frame) {
        // The destructor also removes the document from this template's list.
        delete doc;
        return nullptr;
    }
    if (!pathName) {
        // Titles are part 1 of the doc string followed by a running count: a part of Sheet gives
        // Sheet1, then Sheet2, and the count is never reused.
        doc->SetTitle(FormatString("%s%d", GetDocString(1).GetString(), ++m_untitledCount));
        if (!doc->OnNewDocument()) {
            frame->DestroyWindow(); // takes the document with it
            return nullptr;
        }
    }
    InitialUpdateFrame(frame, doc, makeVisible);
    return doc;
}

void CDocTemplate::AddDocument(CDocument* doc)
{
    m_docList.AddTail(doc);
    doc->m_pDocTemplate = this;
}

void CDocTemplate::RemoveDocument(CDocument* doc)
{
    if (POSITION p = m_docList.Find(doc))
        m_docList.RemoveAt(p);
    // The document loses its template pointer even when it is not in the list.
    doc->m_pDocTemplate = nullptr;
}

BOOL CDocTemplate::SaveAllModified()
{
    // Stops at the first document whose SaveModified refuses; later documents are not asked.
    for (POSITION p = GetFirstDocPosition(); p;)
        if (!GetNextDoc(p)->SaveModified())
            return FALSE;
    return TRUE;
}

void CDocTemplate::CloseAllDocuments(BOOL)
{
    while (!m_docList.IsEmpty())
        static_cast<CDocument*>(m_docList.GetHead())->OnCloseDocument();
}

CString CDocTemplate::GetDocString(int index) const
{
    if (index < 0)
        return CString();
    // Steps past index newlines. For "Title\nDoc\n", index 1 starts at 6, just after the first
    // newline, and ends at 9, giving "Doc". Asking for a part past the last one gives an empty
    // string.
    int start = 0;
    for (int i = 0; i < index; ++i) {
        start = m_docString.Find('\n', start);
        if (start < 0)
            return CString();
        ++start;
    }
    const int end = m_docString.Find('\n', start);
    return end < 0 ? m_docString.Mid(start) : m_docString.Mid(start, end - start);
}

// CDocManager

CDocManager::~CDocManager()
{
    // The manager owns its templates; each template's destructor closes the documents still open
    // in it.
    for (POSITION p = m_templateList.GetHeadPosition(); p;)
        delete static_cast<CDocTemplate*>(m_templateList.GetNext(p));
}

void CDocManager::AddDocTemplate(CDocTemplate* docTemplate)
{
    m_templateList.AddTail(docTemplate);
}

CDocument* CDocManager::OnFileNew()
{
    if (m_templateList.IsEmpty())
        return nullptr;
    // File New always uses the first template that was added.
    return static_cast<CDocTemplate*>(m_templateList.GetHead())->OpenDocumentFile(nullptr);
}

BOOL CDocManager::SaveAllModified()
{
    // Stops at the first template whose documents refuse; the later templates are not asked.
    for (POSITION p = GetFirstDocTemplatePosition(); p;)
        if (!GetNextDocTemplate(p)->SaveAllModified())
            return FALSE;
    return TRUE;
}

void CDocManager::CloseAllDocuments(BOOL endSession)
{
    for (POSITION p = GetFirstDocTemplatePosition(); p;)
        GetNextDocTemplate(p)->CloseAllDocuments(endSession);
}
