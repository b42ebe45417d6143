/*
 * Checks the document/view framework's order of creation and destruction, the closing of a frame,
 * and untitled names. SetUp registers one template whose factories build TestDoc, TestFrame and
 * TestView. Every constructor, destructor and overridden hook appends to g_events, so each test
 * compares that log with the sequence it expects. Two static flags on TestDoc decide whether a new
 * document is accepted and whether a close may go ahead, and SetUp resets them and clears the log
 * before each test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DocView.h"
#include "OpenDocuments.h"
#include "TestPrefix.h"

namespace {

// A log shared by all the test classes below; SetUp clears it before each test.
std::vector<std::string> g_events;

class TestDoc : public CDocument {
public:
    TestDoc() { g_events.push_back("doc"); }
    ~TestDoc() override { g_events.push_back("~doc"); }
    BOOL OnNewDocument() override
    {
        g_events.push_back("OnNewDocument views=" + std::to_string(GetViewCount()));
        // A document is accepted only if both the base OnNewDocument and s_accept agree. With
        // FALSE, OnFileNew returns nullptr and deletes the document, the frame and both views.
        return CDocument::OnNewDocument() && s_accept;
    }
    // Answers the close question with s_allowClose and shows nothing.
    BOOL SaveModified() override
    {
        g_events.push_back("SaveModified");
        return s_allowClose;
    }
    static inline BOOL s_accept = TRUE;
    static inline BOOL s_allowClose = TRUE;
};

class TestView : public CView {
public:
    explicit TestView(const char* name) : m_name(name) { g_events.push_back(std::string("view ") + name); }
    ~TestView() override { g_events.push_back(std::string("~view ") + m_name); }
    void OnInitialUpdate() override { g_events.push_back(std::string("init ") + m_name); }
    std::string m_name;
};

// A child frame that makes a second view of its own, as a split window does.
class TestFrame : public CFrameWnd {
public:
    TestFrame() { g_events.push_back("frame"); }
    ~TestFrame() override { g_events.push_back("~frame"); }
    BOOL OnCreateClient(CCreateContext* context) override
    {
        // The first view comes from the template's factory ("tree") and the second from the lambda
        // ("list"). Both must succeed for the client to be made, and this order puts "view tree"
        // before "view list" in the log.
        return CreateView(context) && CreateView(context, [] { return new TestView("list"); });
    }
};

class DocViewTest : public PrefixTest {
protected:
    void SetUp() override
    {
        PrefixTest::SetUp();
        g_events.clear();
        TestDoc::s_accept = TRUE;
        TestDoc::s_allowClose = TRUE;
        manager.AddDocTemplate(new CMultiDocTemplate(
            129, [] { return new TestDoc; }, [] { return new TestFrame; }, [] { return new TestView("tree"); }));
        // The template is read back by walking the manager's list from its first position; it is
        // the only template registered.
        POSITION p = manager.GetFirstDocTemplatePosition();
        tmpl = manager.GetNextDocTemplate(p);
    }
    CDocManager manager;
    CDocTemplate* tmpl = nullptr;
};

} // namespace

TEST_F(DocViewTest, NewDocumentIsMadeBeforeItsFrameAndViewsThenInitialised)
{
    CDocument* doc = manager.OnFileNew();
    ASSERT_NE(doc, nullptr);
    // By the time OnNewDocument runs, both views are already attached (views=2). The initial
    // updates then follow in the order the views were made.
    const std::vector<std::string> want = {"doc",       "frame",    "view tree", "view list", "OnNewDocument views=2",
                                           "init tree", "init list"};
    EXPECT_EQ(g_events, want);
    EXPECT_EQ(ztest::OpenDocumentCount(manager), 1);
    EXPECT_EQ(doc->GetDocTemplate(), tmpl);
}

TEST_F(DocViewTest, RefusedNewDocumentIsDeletedWithItsFrameAndViews)
{
    TestDoc::s_accept = FALSE;
    EXPECT_EQ(manager.OnFileNew(), nullptr);
    EXPECT_EQ(ztest::OpenDocumentCount(manager), 0);
    // Each refused object must be destroyed exactly once.
    EXPECT_EQ(std::count(g_events.begin(), g_events.end(), "~doc"), 1);
    EXPECT_EQ(std::count(g_events.begin(), g_events.end(), "~frame"), 1);
    EXPECT_EQ(std::count(g_events.begin(), g_events.end(), "~view tree"), 1);
    EXPECT_EQ(std::count(g_events.begin(), g_events.end(), "~view list"), 1);
}

TEST_F(DocViewTest, ClosingTheFrameAsksTheDocument)
{
    CDocument* doc = manager.OnFileNew();
    ASSERT_NE(doc, nullptr);
    CView* view = nullptr;
    POSITION p = doc->GetFirstViewPosition();
    view = doc->GetNextView(p);
    CFrameWnd* frame = view->GetParentFrame();
    bool hostHeard = false;
    // The frame calls m_onDestroy when it is destroyed, which shows whether the close actually
    // went through.
    frame->m_onDestroy = [&](CFrameWnd*) { hostHeard = true; };

    TestDoc::s_allowClose = FALSE;
    g_events.clear();
    // When SaveModified refuses, OnClose only asks the question: the document stays open and the
    // frame is not destroyed.
    frame->OnClose();
    EXPECT_EQ(g_events, std::vector<std::string>{"SaveModified"});
    EXPECT_EQ(ztest::OpenDocumentCount(manager), 1);
    EXPECT_FALSE(hostHeard);

    TestDoc::s_allowClose = TRUE;
    frame->OnClose();
    EXPECT_TRUE(hostHeard);
    EXPECT_EQ(ztest::OpenDocumentCount(manager), 0);
    EXPECT_EQ(std::count(g_events.begin(), g_events.end(), "~doc"), 1);
}

TEST_F(DocViewTest, CloseAllDocumentsAndUntitledNames)
{
    // Fields are separated by newlines. Field 1, "New cfg", is the base of untitled names,
    // numbered 1, 2 and so on; field 2 is "cfg"; a field that is absent, such as 7, gives "".
    tmpl->SetDocString("\nNew cfg\ncfg");
    CDocument* a = manager.OnFileNew();
    CDocument* b = manager.OnFileNew();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->GetTitle(), "New cfg1");
    EXPECT_EQ(b->GetTitle(), "New cfg2");
    EXPECT_EQ(tmpl->GetDocString(2), "cfg");
    EXPECT_EQ(tmpl->GetDocString(7), "");
    manager.CloseAllDocuments(FALSE);
    EXPECT_EQ(ztest::OpenDocumentCount(manager), 0);
    EXPECT_EQ(std::count(g_events.begin(), g_events.end(), "~doc"), 2);
}

TEST_F(DocViewTest, DefaultSaveQuestionGoesThroughThePort)
{
    CDocument plain;
    plain.SetTitle("X");
    // An unmodified document returns TRUE without asking. Once modified, the queued IDCANCEL
    // answer makes SaveModified return FALSE, and the question it asked is recorded.
    EXPECT_TRUE(plain.SaveModified()); // not modified: no question
    plain.SetModifiedFlag();
    Ui().QueueAnswer(IDCANCEL);
    EXPECT_FALSE(plain.SaveModified());
    EXPECT_TRUE(Ui().Shown("Save changes to X?"));
}
