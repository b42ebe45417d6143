/*
 * Turns keys, focus changes and clicks on the in-place edit and its button into InPlaceNotify
 * reports, sent at once to the owner. The edit and the button hide themselves when the owner
 * answers non-zero. The edit taking the focus, or a click on the button, sets the shared
 * pending-edit flag.
 */
#include "InPlaceEdit.h"

void CInPlaceEdit::Show()
{
    if (m_bVisible)
        return;
    m_bVisible = true;
    // A second Show while the edit is visible returns early, so the focus and the pending flag are
    // not set again.
    SetFocus();
}

void CInPlaceEdit::SetFocus()
{
    if (!m_bFocus)
        OnSetFocus();
}

int CInPlaceEdit::Notify(int code, int value, FocusTarget focus)
{
    if (!m_pOwner)
        return 0;
    InPlaceNotify n;
    n.sender = this;
    n.code = code;
    n.value = value;
    n.focus = focus;
    return m_pOwner->OnInPlaceNotify(n);
}

bool CInPlaceEdit::OnKeyDown(UINT key)
{
    if (key != VK_ESCAPE && key != VK_RETURN)
        return false;
    const int answer =
        key == VK_ESCAPE ? Notify(IPN_ESCAPE, 27, FocusTarget::None) : Notify(IPN_END_EDIT, 13, FocusTarget::None);
    // The key counts as handled even when the owner's zero answer keeps the edit shown.
    if (answer != 0)
        Hide();
    return true;
}

void CInPlaceEdit::OnKillFocus(FocusTarget target, bool dialogActive)
{
    // When another application takes the focus, m_bFocus stays true and no end of edit is
    // reported.
    if (!dialogActive)
        return;
    m_bFocus = false;
    if (m_bVisible && Notify(IPN_END_EDIT, 0, target) != 0)
        Hide();
}

void CInPlaceEdit::OnSetFocus()
{
    m_bFocus = true;
    ListBoxExShared::s_bPendingEdit = true;
}

bool CInPlaceButton::OnKeyDown(UINT key)
{
    if (key != VK_ESCAPE)
        return false;
    if (m_pOwner) {
        InPlaceNotify n;
        n.sender = this;
        n.code = IPN_ESCAPE;
        n.value = 27;
        m_pOwner->OnInPlaceNotify(n);
    }
    return true;
}

void CInPlaceButton::OnKillFocus(FocusTarget target)
{
    // m_bClicking is true only while OnClicked waits for the owner, so a focus loss caused by the
    // owner's browse reply sends no end of edit.
    if (!m_bVisible || m_bClicking || !m_pOwner)
        return;
    InPlaceNotify n;
    n.code = IPN_END_EDIT;
    n.focus = target;
    if (m_pOwner->OnInPlaceNotify(n) != 0)
        Hide();
}

int CInPlaceButton::OnClicked()
{
    // The flag is set before the owner check, so a click marks an edit pending even with no owner
    // to report to.
    ListBoxExShared::s_bPendingEdit = true;
    if (!m_pOwner)
        return 0;
    InPlaceNotify n;
    n.code = IPN_BROWSE;
    n.value = ID;
    m_bClicking = true;
    const int answer = m_pOwner->OnInPlaceNotify(n);
    m_bClicking = false;
    return answer;
}
