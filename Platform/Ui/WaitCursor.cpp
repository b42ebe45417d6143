/*
 * Counts live CWaitCursor objects and calls the handler only when the count crosses zero, e.g.
 * nested cursors going 0, 1, 2, 1, 0 call it with true once, then false once.
 */
#include "WaitCursor.h"

#include <atomic>
#include <mutex>

namespace {

std::mutex g_lock;
std::function<void(bool)> g_handler;
std::atomic<int> g_depth{0};

void Change(int delta)
{
    std::lock_guard<std::mutex> guard(g_lock);
    const int before = g_depth.fetch_add(delta);
    const int after = before + delta;
    if (g_handler && ((before == 0) != (after == 0)))
        g_handler(after != 0);
}

} // namespace

CWaitCursor::CWaitCursor()
{
    Change(1);
}

CWaitCursor::~CWaitCursor()
{
    Change(-1);
}

namespace WaitCursor {

void SetHandler(std::function<void(bool shown)> handler)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_handler = std::move(handler);
}

} // namespace WaitCursor
