// The class library's document/view architecture, without any toolkit:
// documents, their frames and views, the multiple-document template and the
// document manager. The Qt layer mirrors frames and views on top of this.
#pragma once

#include <functional>
#include <vector>

#include "Afx.h"
#include "CommandMap.h"

class CDocument;
class CView;
class CFrameWnd;
class CDocTemplate;

// Base of everything that takes commands: its handlers by command id, which
// the command router asks in routing order.
class CCmdTarget : public CObject {
public:
    CCommandMap& Commands() { return m_commands; }
    const CCommandMap& Commands() const { return m_commands; }

private:
    CCommandMap m_commands;
};

// What a frame needs to build its views: the document and the template's view class.
struct CCreateContext {
    CDocument* m_pCurrentDoc = nullptr;
    CDocTemplate* m_pNewDocTemplate = nullptr;
    std::function<CView*()> m_pNewViewClass;
};

class CDocument : public CCmdTarget {
public:
    CDocument() = default;
    ~CDocument() override;
    CDocument(const CDocument&) = delete;
    CDocument& operator=(const CDocument&) = delete;

    const CString& GetTitle() const { return m_strTitle; }
    virtual void SetTitle(const char* title);
    virtual BOOL IsModified() { return m_bModified; }
    virtual void SetModifiedFlag(BOOL modified = TRUE) { m_bModified = modified; }

    // The class library's new-document step: empties the document and clears
    // the modified flag.
    virtual BOOL OnNewDocument();
    virtual void DeleteContents() {}
    // Asked before the document's last window closes; TRUE lets it close.
    virtual BOOL SaveModified();
    // TRUE when the frame may close: only the document's last frame asks SaveModified.
    virtual BOOL CanCloseFrame(CFrameWnd* frame);
    // Closes every frame of the document, then deletes it (when auto-delete is on).
    virtual void OnCloseDocument();

    void AddView(CView* view);
    void RemoveView(CView* view);
    POSITION GetFirstViewPosition() const { return m_viewList.GetHeadPosition(); }
    CView* GetNextView(POSITION& pos) const;
    INT_PTR GetViewCount() const { return m_viewList.GetCount(); }
    void UpdateAllViews(CView* sender, LPARAM hint = 0, CObject* hintObject = nullptr);

    CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }

    BOOL m_bAutoDelete = TRUE;

private:
    friend class CDocTemplate;
    CDocTemplate* m_pDocTemplate = nullptr;
    CPtrList m_viewList;
    CString m_strTitle;
    BOOL m_bModified = FALSE;
};

class CView : public CCmdTarget {
public:
    ~CView() override;
    CDocument* GetDocument() const { return m_pDocument; }
    CFrameWnd* GetParentFrame() const { return m_pFrame; }

    // The window's creation, once the view belongs to its frame and document; -1 fails it.
    virtual int OnCreate() { return 0; }
    virtual void OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }
    virtual void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject) {}
    virtual void OnActivateView(BOOL activate, CView* activeView, CView* deactiveView) {}

private:
    friend class CDocument;
    friend class CFrameWnd;
    CDocument* m_pDocument = nullptr;
    CFrameWnd* m_pFrame = nullptr;
};

// A frame window. It owns its views; destroying it destroys them.
class CFrameWnd : public CCmdTarget {
public:
    CFrameWnd() = default;
    ~CFrameWnd() override;
    CFrameWnd(const CFrameWnd&) = delete;
    CFrameWnd& operator=(const CFrameWnd&) = delete;

    // Creates the frame's client (its views); FALSE on failure.
    virtual BOOL LoadFrame(UINT resourceId, CCreateContext* context);
    virtual BOOL OnCreateClient(CCreateContext* context);
    // Makes a view of the context's view class, attached to the frame and the document.
    CView* CreateView(CCreateContext* context, std::function<CView*()> viewClass = nullptr);
    virtual void InitialUpdateFrame(CDocument* doc, BOOL makeVisible);

    CView* GetActiveView() const { return m_pActiveView; }
    void SetActiveView(CView* view);
    CDocument* GetActiveDocument() const { return m_pActiveView ? m_pActiveView->GetDocument() : nullptr; }
    const std::vector<CView*>& GetViews() const { return m_views; }

    // The class library's close: asks the document, then closes the document
    // (its last frame) or just this frame.
    virtual void OnClose();
    // Destroys the window with its views and deletes the frame.
    virtual void DestroyWindow();

    BOOL IsVisible() const { return m_visible; }

    // The toolkit's window for this frame hears of its destruction here.
    std::function<void(CFrameWnd*)> m_onDestroy;

private:
    friend class CView;
    std::vector<CView*> m_views;
    CView* m_pActiveView = nullptr;
    BOOL m_visible = FALSE;
    bool m_destroying = false;
};

// A document template: how documents of one kind, their frames and views are made.
class CDocTemplate : public CCmdTarget {
public:
    using DocumentClass = std::function<CDocument*()>;
    using FrameClass = std::function<CFrameWnd*()>;
    using ViewClass = std::function<CView*()>;

    CDocTemplate(UINT resourceId, DocumentClass doc, FrameClass frame, ViewClass view);
    ~CDocTemplate() override;

    // A new document (null path): the document, then its frame and views,
    // then OnNewDocument; when that fails the frame (and so the document) is
    // destroyed again and null is returned.
    virtual CDocument* OpenDocumentFile(const char* pathName, BOOL makeVisible = TRUE);

    CDocument* CreateNewDocument();
    CFrameWnd* CreateNewFrame(CDocument* doc, CFrameWnd* other);
    void InitialUpdateFrame(CFrameWnd* frame, CDocument* doc, BOOL makeVisible = TRUE);

    void AddDocument(CDocument* doc);
    void RemoveDocument(CDocument* doc);
    POSITION GetFirstDocPosition() const { return m_docList.GetHeadPosition(); }
    CDocument* GetNextDoc(POSITION& pos) const { return static_cast<CDocument*>(m_docList.GetNext(pos)); }

    BOOL SaveAllModified();
    void CloseAllDocuments(BOOL endSession);

    // One of the "\n"-separated parts of the template's string (index 0 is the window title).
    CString GetDocString(int index) const;
    void SetDocString(const char* text) { m_docString = text; }

private:
    UINT m_resourceId;
    DocumentClass m_docClass;
    FrameClass m_frameClass;
    ViewClass m_viewClass;
    CPtrList m_docList;
    CString m_docString;
    int m_untitledCount = 0;
};

using CMultiDocTemplate = CDocTemplate;

class CDocManager {
public:
    ~CDocManager();
    void AddDocTemplate(CDocTemplate* docTemplate); // takes ownership
    POSITION GetFirstDocTemplatePosition() const { return m_templateList.GetHeadPosition(); }
    CDocTemplate* GetNextDocTemplate(POSITION& pos) const
    {
        return static_cast<CDocTemplate*>(m_templateList.GetNext(pos));
    }
    // File New with one template: a new document of it.
    CDocument* OnFileNew();
    BOOL SaveAllModified();
    void CloseAllDocuments(BOOL endSession);

private:
    CPtrList m_templateList;
};
