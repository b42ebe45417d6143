// The common library's exceptions and the reference-counted holder they are
// thrown in.
#pragma once

#include "Afx.h"

// Shared block of one held object: the block's own lock, the count and the object.
template <typename T>
class CRCPtrBlock : public CCriticalSection {
public:
    explicit CRCPtrBlock(T* object) : m_count(1), m_object(object) {}

    void AddRef()
    {
        CSingleLock lock(this, TRUE);
        ++m_count;
    }

    // Deletes the object and the block at the last release.
    void Release()
    {
        LONG before;
        {
            CSingleLock lock(this, TRUE);
            before = m_count--;
        }
        if (before == 1) {
            delete m_object;
            delete this;
        }
    }

    T* Object() const { return m_object; }
    LONG Count()
    {
        CSingleLock lock(this, TRUE);
        return m_count;
    }

private:
    ~CRCPtrBlock() override = default;
    LONG m_count;
    T* m_object;
};

template <typename T>
class CRCPtr {
public:
    explicit CRCPtr(T* object = nullptr) : m_block(new CRCPtrBlock<T>(object)) {}
    CRCPtr(const CRCPtr& other) : m_block(other.m_block) { m_block->AddRef(); }
    CRCPtr& operator=(const CRCPtr& other)
    {
        if (m_block != other.m_block) {
            m_block->Release();
            m_block = other.m_block;
            m_block->AddRef();
        }
        return *this;
    }
    ~CRCPtr() { m_block->Release(); }

    T* Get() const { return m_block->Object(); }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }

    // The number of holders of this block (for tests and diagnostics).
    LONG UseCount() const { return m_block->Count(); }
    bool SharesWith(const CRCPtr& other) const { return m_block == other.m_block; }

private:
    CRCPtrBlock<T>* m_block;
};

class CZarnExceptionBase {
public:
    virtual CString Describe() const = 0;

    int m_nLine;
    CString m_strFile;

protected:
    CZarnExceptionBase(int line, const char* file) : m_nLine(line), m_strFile(file) {}
    // Not virtual: a holder always deletes the concrete type it was made with.
    ~CZarnExceptionBase() = default;
    CZarnExceptionBase(const CZarnExceptionBase&) = default;
    CZarnExceptionBase& operator=(const CZarnExceptionBase&) = default;
};

class CZarnException final : public CZarnExceptionBase {
public:
    CZarnException(DWORD code, int line, const char* file) : CZarnExceptionBase(line, file), m_dwCode(code) {}
    CString Describe() const override;

    DWORD m_dwCode;
};

// Throws a CZarnException with the code at the current source position.
#define THROW_ZARN_EXCEPTION(code) throw CRCPtr<CZarnException>(new CZarnException((code), __LINE__, __FILE__))
