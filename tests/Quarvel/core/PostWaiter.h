// Waits for posts to a window's message sink through the sink's waker, as the
// window's event loop is woken.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "Afx.h"

class PostWaiter {
public:
    // The waker to install on the sink (called from the posting thread).
    std::function<void()> Waker() const
    {
        return [state = m_state] {
            std::lock_guard<std::mutex> guard(state->lock);
            ++state->posts;
            state->posted.notify_all();
        };
    }
    // Waits for a post since the last wait returned; false on time-out.
    bool Wait(DWORD milliseconds)
    {
        std::unique_lock<std::mutex> guard(m_state->lock);
        const bool posted = m_state->posted.wait_for(guard, std::chrono::milliseconds(milliseconds),
                                                     [this] { return m_state->posts != m_seen; });
        m_seen = m_state->posts;
        return posted;
    }

private:
    struct State {
        std::mutex lock;
        std::condition_variable posted;
        unsigned posts = 0;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
    unsigned m_seen = 0;
};
