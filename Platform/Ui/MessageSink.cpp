/*
 * Carries posted messages to one consumer. Post queues them under a lock and wakes the consumer,
 * Pump delivers them in order, and Revoke stops both and runs the dispose callbacks of undelivered
 * messages. RegisterWindowMessage gives each name an id, ignoring ASCII case.
 */
#include "MessageSink.h"

#include <map>
#include <string>

#include "WinError.h"

namespace {

std::string Folded(const char* name)
{
    std::string s = name ? name : "";
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

} // namespace

UINT RegisterWindowMessage(LPCSTR name)
{
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    static std::mutex lock;
    static std::map<std::string, UINT> ids;
    std::lock_guard<std::mutex> guard(lock);
    // Names are folded to upper case, so Refresh and REFRESH share an id.
    auto [it, added] = ids.try_emplace(Folded(name), 0);
    if (added) {
        if (ids.size() > 0x4000) {
            ids.erase(it);
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        // Ids run from 0xC000 in order of registration: the first name gets 0xC000 and the second
        // 0xC001. The size limit keeps the last id at 0xFFFF.
        it->second = static_cast<UINT>(0xC000 + ids.size() - 1);
    }
    return it->second;
}

CMessageSink::~CMessageSink()
{
    Revoke();
}

void CMessageSink::SetWaker(std::function<void()> waker)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_waker = std::move(waker);
}

bool CMessageSink::Post(UINT message, WPARAM wParam, LPARAM lParam, Dispose dispose)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_revoked) {
            m_queue.push_back(Message{message, wParam, lParam, std::move(dispose)});
            // The waker runs while the lock is held.
            if (m_waker)
                m_waker();
            return true;
        }
    }
    // A message refused after Revoke is disposed of at once, outside the lock.
    if (dispose)
        dispose();
    return false;
}

size_t CMessageSink::Pump(const Handler& handler)
{
    size_t delivered = 0;
    for (;;) {
        Message m;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (m_revoked || m_queue.empty())
                return delivered;
            m = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // The handler runs without the lock, so it may post again. A Revoke during the handler
        // ends the loop on its next turn.
        handler(m.message, m.wParam, m.lParam);
        ++delivered;
    }
}

void CMessageSink::Revoke()
{
    std::deque<Message> dropped;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_revoked = true;
        m_waker = nullptr;
        dropped.swap(m_queue);
    }
    // The dispose callbacks run after the lock has been released.
    for (Message& m : dropped)
        if (m.dispose)
            m.dispose();
}

BOOL PostMessage(const std::shared_ptr<CMessageSink>& target, UINT message, WPARAM wParam, LPARAM lParam,
                 CMessageSink::Dispose dispose)
{
    if (!target) {
        if (dispose)
            dispose();
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (!target->Post(message, wParam, lParam, std::move(dispose))) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return TRUE;
}
