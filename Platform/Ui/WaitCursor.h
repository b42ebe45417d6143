// The class library's wait cursor: shown while an object lives. The Qt
// program installs the handler that really changes the cursor.
#pragma once

#include <functional>

class CWaitCursor {
public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
    void Restore() {}
};

namespace WaitCursor {
// Called with true when the first wait cursor begins, false when the last ends.
void SetHandler(std::function<void(bool shown)> handler);
} // namespace WaitCursor
