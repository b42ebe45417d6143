/*
 * Answers and runs commands by walking, first to last, the targets that the chain function
 * returns. Query lets the first target that has an update rule decide the command's state. Execute
 * runs only enabled commands, through the first target that handles them, and then tells
 * m_afterCommand.
 */
#include "CommandRouter.h"

std::vector<CCmdTarget*> CCommandRouter::Targets() const
{
    std::vector<CCmdTarget*> out;
    // The chain is asked afresh on every call, so the routing follows whatever it reports now;
    // null entries are dropped, and with no chain there are no targets.
    if (m_chain)
        for (CCmdTarget* t : m_chain())
            if (t)
                out.push_back(t);
    return out;
}

bool CCommandRouter::HasHandler(UINT id) const
{
    for (CCmdTarget* t : Targets())
        if (t->Commands().FindHandler(id))
            return true;
    return false;
}

CCmdUI CCommandRouter::Query(UINT id) const
{
    CCmdUI ui(id);
    const std::vector<CCmdTarget*> targets = Targets();
    for (CCmdTarget* t : targets) {
        if (const CCommandMap::UpdateRule* rule = t->Commands().FindUpdate(id)) {
            (*rule)(ui);
            // A rule that enables a command nobody handles cannot make it run.
            if (ui.m_bEnabled && !HasHandler(id))
                ui.m_bEnabled = false;
            return ui;
        }
    }
    // No rule anywhere: a command that only the main frame handles is enabled, and one that nobody
    // handles is disabled.
    ui.m_bEnabled = HasHandler(id);
    return ui;
}

bool CCommandRouter::Execute(UINT id)
{
    if (!IsEnabled(id))
        return false;
    for (CCmdTarget* t : Targets()) {
        if (const CCommandMap::Handler* handler = t->Commands().FindHandler(id)) {
            // The handler may close the window that carries it.
            const CCommandMap::Handler run = *handler;
            run();
            if (m_afterCommand)
                m_afterCommand(id);
            return true;
        }
    }
    return false;
}
