// An application object over a prefix of its own, with counting fakes for
// the outside services and a main frame host that records what it is told.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "AppState.h"
#include "LeftView.h"
#include "MainFrame.h"
#include "QUARVELApp.h"
#include "QuarvelTestSeam.h"
#include "TestPrefix.h"

// Keeps every call the main frame makes to its host: menu and toolbar ids are appended in call
// order, only the last window property is kept, and showing and destroying are counted, so a test
// can check what the frame asked for.
class RecordingHost : public IMainFrameHost {
public:
    void MenuChanged(UINT id) override { menus.push_back(id); }
    void ToolbarChanged(UINT id) override { toolbars.push_back(id); }
    void SetWindowProperty(const CString& name) override { property = name; }
    void ShowWindow() override { ++shown; }
    void DestroyMainWindow() override { ++destroyed; }
    std::vector<UINT> menus;
    std::vector<UINT> toolbars;
    CString property;
    int shown = 0;
    int destroyed = 0;
};

// AlreadyRunning answers `running` whatever name it gets; ActivateFirstInstance counts its calls
// and returns `answers`, so a test can act out a second launch and its outcome.
class FakeSingleInstance : public ISingleInstance {
public:
    bool AlreadyRunning(const CString&) override { return running; }
    bool ActivateFirstInstance(const CString&) override
    {
        ++activations;
        return answers;
    }
    bool running = false;
    bool answers = true;
    int activations = 0;
};

// A tree pane whose resource check answers as told.
class CheckingLeftView : public CLeftView {
public:
    bool CheckResourcesConfigured() override
    {
        ++s_checks;
        return s_answer;
    }
    // These are static because the app makes the pane itself through treeViewClass, out of the
    // fixture's reach. SetUp resets both for each test; otherwise an answer or a count would carry
    // over from one test to the next.
    static inline bool s_answer = true;
    static inline int s_checks = 0;
};

class AppTest : public PrefixTest {
protected:
    void SetUp() override
    {
        PrefixTest::SetUp();
        QuarvelTesting::ResetAppState();
        // Fresh values are assigned to the members, not new objects, so the pointers handed to the
        // services below stay valid for the whole test.
        host = RecordingHost();
        instance = FakeSingleInstance();
        morlStatus = MORL_SUCCESS;
        morlInits = 0;
        frameCreated = true;
        terminated.clear();
        CheckingLeftView::s_answer = true;
        CheckingLeftView::s_checks = 0;
        // The services are wired after construction and before any test calls InitInstance, so the
        // app's outside calls reach these fakes.
        app = std::make_unique<CQUARVELApp>();
        CQUARVELApp::Services& s = app->GetServices();
        s.singleInstance = &instance;
        // morlInitialize returns whatever morlStatus holds at the moment of the call, so a test
        // sets morlStatus before InitInstance to drive a failed start; morlInits counts the calls.
        s.morlInitialize = [this](CString name) {
            ++morlInits;
            return morlStatus;
        };
        s.morlTerminate = [this](CString name) {
            terminated.push_back(name.GetString());
            return MORL_SUCCESS;
        };
        // With frameCreated false no frame is made, which lets a test drive the path where the
        // main frame cannot be created; otherwise each new frame reports to `host`.
        s.createMainFrame = [this]() -> CMainFrame* {
            if (!frameCreated)
                return nullptr;
            auto* frame = new CMainFrame;
            frame->SetHost(&host);
            return frame;
        };
        s.treeViewClass = [] { return new CheckingLeftView; };
    }
    void TearDown() override
    {
        // The app is destroyed before the base teardown, while the fakes it points at still exist
        // and the test's prefix is still in place.
        app.reset();
        PrefixTest::TearDown();
    }

public:
    // Dereferences without a check, so it is valid only once InitInstance has made a main frame.
    CMainFrame& Frame() { return *app->GetMainFrame(); }

    std::unique_ptr<CQUARVELApp> app;
    RecordingHost host;
    FakeSingleInstance instance;
    MorlApiStatus morlStatus = MORL_SUCCESS;
    int morlInits = 0;
    bool frameCreated = true;
    std::vector<std::string> terminated;
};
