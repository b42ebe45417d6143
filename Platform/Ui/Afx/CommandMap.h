// The handlers one command target carries, by command id: what a command
// does, and the update rule that enables, disables or checks it.
#pragma once

#include <functional>
#include <map>

#include "WinTypes.h"

// The state an update rule gives a command (menu item, button, accelerator).
class CCmdUI {
public:
    explicit CCmdUI(UINT id) : m_nID(id) {}
    void Enable(BOOL enable = TRUE) { m_bEnabled = enable != FALSE; }
    void SetCheck(int check = 1) { m_nCheck = check; }

    UINT m_nID;
    bool m_bEnabled = true;
    int m_nCheck = -1; // -1: the rule says nothing about the check mark
};

class CCommandMap {
public:
    using Handler = std::function<void()>;
    using UpdateRule = std::function<void(CCmdUI&)>;

    // Registers (or replaces) the handler of a command, with its update rule.
    void On(UINT id, Handler handler, UpdateRule update = nullptr)
    {
        m_handlers[id] = std::move(handler);
        if (update)
            m_updates[id] = std::move(update);
    }
    // An update rule alone (the handler may sit further along the routing).
    void OnUpdate(UINT id, UpdateRule update) { m_updates[id] = std::move(update); }
    void Remove(UINT id)
    {
        m_handlers.erase(id);
        m_updates.erase(id);
    }

    const Handler* FindHandler(UINT id) const
    {
        auto it = m_handlers.find(id);
        return it == m_handlers.end() || !it->second ? nullptr : &it->second;
    }
    const UpdateRule* FindUpdate(UINT id) const
    {
        auto it = m_updates.find(id);
        return it == m_updates.end() || !it->second ? nullptr : &it->second;
    }

private:
    std::map<UINT, Handler> m_handlers;
    std::map<UINT, UpdateRule> m_updates;
};
