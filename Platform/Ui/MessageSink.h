// A window's message queue as the threads that post to it see it. Any thread
// may post; the window's own thread takes the messages out in order. When the
// window goes away it revokes the sink: later posts are refused and whatever
// was still queued is disposed of, never delivered to a window that is gone.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "Afx.h"

#ifndef ERROR_INVALID_WINDOW_HANDLE
#define ERROR_INVALID_WINDOW_HANDLE 1400L
#endif

// The id of a registered window message: one id per name (names compare
// ignoring case), in the range 0xC000 to 0xFFFF, the same for every caller.
UINT RegisterWindowMessage(LPCSTR name);
#define RegisterWindowMessageA RegisterWindowMessage

class CMessageSink {
public:
    // Frees what a message carries when it is never delivered.
    using Dispose = std::function<void()>;
    using Handler = std::function<void(UINT message, WPARAM wParam, LPARAM lParam)>;

    CMessageSink() = default;
    ~CMessageSink();
    CMessageSink(const CMessageSink&) = delete;
    CMessageSink& operator=(const CMessageSink&) = delete;

    // Called after every accepted post, from the posting thread, while the sink
    // cannot be revoked (the Qt window posts itself an event from it).
    void SetWaker(std::function<void()> waker);

    // Queues the message; false when the sink is revoked, after running dispose.
    bool Post(UINT message, WPARAM wParam, LPARAM lParam, Dispose dispose = {});
    // On the window's thread: delivers the queued messages in order, also those
    // posted while it runs; stops early when the handler revokes the sink.
    // Returns the number delivered.
    size_t Pump(const Handler& handler);
    // Refuses every later post and disposes of the queued messages.
    void Revoke();

private:
    struct Message {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        Dispose dispose;
    };
    std::mutex m_lock;
    std::deque<Message> m_queue;
    std::function<void()> m_waker;
    bool m_revoked = false;
};

// PostMessage to a sink, for code written against window handles.
BOOL PostMessage(const std::shared_ptr<CMessageSink>& target, UINT message, WPARAM wParam, LPARAM lParam,
                 CMessageSink::Dispose dispose = {});
