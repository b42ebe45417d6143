// The one-line edit and the "..." button laid over the item an editable list
// box is editing. Neither knows the list's rules: each reports what happens to
// it (Escape, Enter, losing the focus, a click) to its owner, synchronously,
// and hides itself when the owner's answer asks for it.
#pragma once

#include <functional>

#include "Afx.h"
#include "VirtualKeys.h"

// Report codes.
enum : int { IPN_ESCAPE = 1, IPN_BROWSE = 2, IPN_END_EDIT = 3 };

// The window that receives the focus when a control loses it.
enum class FocusTarget { None, Edit, Button, Other };

struct InPlaceNotify {
    const void* sender = nullptr; // the reporting control (the button only for Escape)
    int code = 0;
    int value = 0; // Escape: 27; browse: the button's id; end of edit: 13 for Enter, else 0
    FocusTarget focus = FocusTarget::None; // end of edit without Enter: who takes the focus
    int x = 0, y = 0;
};

class IInPlaceOwner {
public:
    virtual ~IInPlaceOwner() = default;
    // Non-zero asks the reporting control to hide (Escape and end of edit).
    virtual int OnInPlaceNotify(const InPlaceNotify& notify) = 0;
};

// What every editable list box of the process shares: an edit is pending from
// the moment the in-place edit takes the focus or "..." is clicked, and the
// list's selection when an edit last lost the focus.
struct ListBoxExShared {
    static inline bool s_bPendingEdit = false;
    static inline int s_nRememberedIndex = -1;
    static void Reset()
    {
        s_bPendingEdit = false;
        s_nRememberedIndex = -1;
    }
};

class CInPlaceEdit {
public:
    enum { ID = 1 };
    void Create(IInPlaceOwner* owner) { m_pOwner = owner; }

    // Shown over the item with its whole text selected, taking the focus.
    void Show();
    void Hide() { m_bVisible = false; }
    bool IsVisible() const { return m_bVisible; }
    bool HasFocus() const { return m_bFocus; }
    const CString& GetText() const { return m_strText; }
    void SetText(const CString& text) { m_strText = text; }
    // Gives the edit the focus (the owner's reply to a browse, for instance).
    void SetFocus();

    // Escape and Enter are consumed (true); other keys take the normal path.
    bool OnKeyDown(UINT key);
    // dialogActive: the owner's dialog is still the active window; when it is
    // not (another application took over) nothing happens and the edit stays.
    void OnKillFocus(FocusTarget target, bool dialogActive = true);
    void OnSetFocus();

private:
    int Notify(int code, int value, FocusTarget focus);
    IInPlaceOwner* m_pOwner = nullptr;
    CString m_strText;
    bool m_bVisible = false;
    bool m_bFocus = false;
};

class CInPlaceButton {
public:
    enum { ID = 2 };
    void Create(IInPlaceOwner* owner) { m_pOwner = owner; }

    void Show() { m_bVisible = true; }
    void Hide() { m_bVisible = false; }
    bool IsVisible() const { return m_bVisible; }
    const CString& GetCaption() const { return m_strCaption; }

    bool OnKeyDown(UINT key);
    void OnKillFocus(FocusTarget target);
    // The button's own click; the owner's reply is returned.
    int OnClicked();

private:
    IInPlaceOwner* m_pOwner = nullptr;
    CString m_strCaption = "...";
    bool m_bVisible = false;
    bool m_bClicking = false;
};
