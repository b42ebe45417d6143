// The single gate every command passes, from a menu, a toolbar button, an
// accelerator or a context menu: the routing asks the command targets in
// order (active view, its document, the child frame, the main frame, the
// application) and a command that is disabled is never run.
#pragma once

#include <functional>
#include <vector>

#include "DocView.h"

class CCommandRouter {
public:
    using Chain = std::function<std::vector<CCmdTarget*>()>;

    CCommandRouter() = default;
    explicit CCommandRouter(Chain chain) : m_chain(std::move(chain)) {}
    void SetChain(Chain chain) { m_chain = std::move(chain); }

    // The state of a command: the first update rule along the routing decides;
    // without one a command is enabled exactly when some target handles it.
    CCmdUI Query(UINT id) const;
    bool IsEnabled(UINT id) const { return Query(id).m_bEnabled; }
    bool HasHandler(UINT id) const;
    // Runs the first handler along the routing; false (and nothing run) when
    // the command is disabled.
    bool Execute(UINT id);

    // Hears of every command that ran (the Qt layer refreshes its actions).
    std::function<void(UINT)> m_afterCommand;

private:
    std::vector<CCmdTarget*> Targets() const;
    Chain m_chain;
};
