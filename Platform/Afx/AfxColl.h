// The class library's object base and collections.
#pragma once

#include <map>
#include <unordered_map>
#include <stdexcept>
#include <string>
#include <vector>

#include "AfxString.h"
#include "WinTypes.h"

// The virtual destructor lets a CObject* delete a derived object; the protected constructors allow
// only derived instances.
class CObject {
public:
    virtual ~CObject() = default;

protected:
    CObject() = default;
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;
};

// A position in a list: an opaque node pointer, null past the end.
struct __POSITION {};
// CList hands out node pointers as positions, and CMapStringToPtr encodes an index in them;
// callers only compare them to null or pass them back.
typedef __POSITION* POSITION;

// Array with the class library's members. Index errors throw std::out_of_range.
template <typename T, typename ARG = const T&>
class CArray : public CObject {
public:
    INT_PTR GetSize() const { return static_cast<INT_PTR>(m_v.size()); }
    INT_PTR GetCount() const { return GetSize(); }
    // Returns -1 for an empty array.
    INT_PTR GetUpperBound() const { return GetSize() - 1; }
    bool IsEmpty() const { return m_v.empty(); }
    // A negative size clamps to 0; new elements are value-initialised, and the growth argument is
    // ignored.
    void SetSize(INT_PTR size, INT_PTR = -1) { m_v.resize(static_cast<size_t>(size < 0 ? 0 : size)); }
    void RemoveAll() { m_v.clear(); }
    void FreeExtra() { m_v.shrink_to_fit(); }

    const T& GetAt(INT_PTR i) const
    {
        Check(i);
        return m_v[static_cast<size_t>(i)];
    }
    T& ElementAt(INT_PTR i)
    {
        Check(i);
        return m_v[static_cast<size_t>(i)];
    }
    void SetAt(INT_PTR i, ARG v)
    {
        Check(i);
        m_v[static_cast<size_t>(i)] = v;
    }
    // Grows as needed: size 2 with SetAtGrow(5, v) gives size 6, with elements 2 to 4 default and
    // element 5 set to v.
    void SetAtGrow(INT_PTR i, ARG v)
    {
        if (i < 0)
            throw std::out_of_range("array index out of range");
        if (i >= GetSize())
            SetSize(i + 1);
        m_v[static_cast<size_t>(i)] = v;
    }
    // Both operators go through the range check, so a bad index throws rather than reading past
    // the vector.
    const T& operator[](INT_PTR i) const { return GetAt(i); }
    T& operator[](INT_PTR i) { return ElementAt(i); }

    T* GetData() { return m_v.data(); }
    const T* GetData() const { return m_v.data(); }

    // Returns the index of the new element.
    INT_PTR Add(ARG v)
    {
        m_v.push_back(v);
        return GetSize() - 1;
    }
    // Returns the index of the first appended element, which is the old size.
    INT_PTR Append(const CArray& other)
    {
        INT_PTR at = GetSize();
        m_v.insert(m_v.end(), other.m_v.begin(), other.m_v.end());
        return at;
    }
    void Copy(const CArray& other)
    {
        if (this != &other)
            m_v = other.m_v;
    }
    // An index past the end first pads with defaults: size 2 with InsertAt(4, v, 2) gives size 6.
    void InsertAt(INT_PTR i, ARG v, INT_PTR count = 1)
    {
        if (i < 0 || count < 0)
            throw std::out_of_range("array index out of range");
        if (i > GetSize())
            SetSize(i);
        m_v.insert(m_v.begin() + i, static_cast<size_t>(count), v);
    }
    // The whole range i to i+count must lie inside the array, or nothing is removed and it throws.
    void RemoveAt(INT_PTR i, INT_PTR count = 1)
    {
        if (i < 0 || count < 0 || i + count > GetSize())
            throw std::out_of_range("array index out of range");
        m_v.erase(m_v.begin() + i, m_v.begin() + i + count);
    }

    const std::vector<T>& vec() const { return m_v; }
    std::vector<T>& vec() { return m_v; }

private:
    void Check(INT_PTR i) const
    {
        if (i < 0 || i >= GetSize())
            throw std::out_of_range("array index out of range");
    }
    std::vector<T> m_v;
};

// The const char* argument type lets Add("x") build the CString in place.
class CStringArray : public CArray<CString, const char*> {};
class CByteArray : public CArray<BYTE, BYTE> {};
class CWordArray : public CArray<WORD, WORD> {};
class CDWordArray : public CArray<DWORD, DWORD> {};
class CUIntArray : public CArray<UINT, UINT> {};
class CPtrArray : public CArray<void*, void*> {};
class CObArray : public CArray<CObject*, CObject*> {};

// Doubly linked list with POSITION iteration, as the class library has it.
template <typename T, typename ARG = const T&>
class CList : public CObject {
    // Each node derives from __POSITION, so a node pointer is itself the POSITION handed out and
    // is cast back in At.
    struct Node : __POSITION {
        Node* prev = nullptr;
        Node* next = nullptr;
        T data;
        explicit Node(ARG v) : data(v) {}
    };

public:
    CList() = default;
    // Copying is deleted because the list owns raw nodes that a copy would delete twice.
    CList(const CList&) = delete;
    CList& operator=(const CList&) = delete;
    ~CList() override { RemoveAll(); }

    INT_PTR GetCount() const { return m_count; }
    INT_PTR GetSize() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }

    T& GetHead() { return NonEmpty(m_head)->data; }
    const T& GetHead() const { return NonEmpty(m_head)->data; }
    T& GetTail() { return NonEmpty(m_tail)->data; }
    const T& GetTail() const { return NonEmpty(m_tail)->data; }

    POSITION GetHeadPosition() const { return m_head; }
    POSITION GetTailPosition() const { return m_tail; }

    // Returns the element at pos and advances pos; after the tail, pos becomes null, which ends an
    // iteration loop.
    T& GetNext(POSITION& pos)
    {
        Node* n = At(pos);
        pos = n->next;
        return n->data;
    }
    const T& GetNext(POSITION& pos) const
    {
        Node* n = At(pos);
        pos = n->next;
        return n->data;
    }
    T& GetPrev(POSITION& pos)
    {
        Node* n = At(pos);
        pos = n->prev;
        return n->data;
    }
    const T& GetPrev(POSITION& pos) const
    {
        Node* n = At(pos);
        pos = n->prev;
        return n->data;
    }
    T& GetAt(POSITION pos) { return At(pos)->data; }
    const T& GetAt(POSITION pos) const { return At(pos)->data; }
    void SetAt(POSITION pos, ARG v) { At(pos)->data = v; }

    POSITION AddHead(ARG v) { return InsertBefore(m_head, v); }
    POSITION AddTail(ARG v) { return InsertAfter(m_tail, v); }

    // A null position means inserting at the head, and an empty list also gets its tail set.
    POSITION InsertBefore(POSITION pos, ARG v)
    {
        Node* n = new Node(v);
        Node* at = static_cast<Node*>(pos);
        if (!at) {
            // Before nothing: at the head.
            n->next = m_head;
            if (m_head)
                m_head->prev = n;
            m_head = n;
            if (!m_tail)
                m_tail = n;
        } else {
            n->next = at;
            n->prev = at->prev;
            if (at->prev)
                at->prev->next = n;
            else
                m_head = n;
            at->prev = n;
        }
        ++m_count;
        return n;
    }

    // A null position, or inserting after the tail, appends; otherwise the call becomes an insert
    // before the next node.
    POSITION InsertAfter(POSITION pos, ARG v)
    {
        Node* at = static_cast<Node*>(pos);
        if (!at) {
            Node* n = new Node(v);
            n->prev = m_tail;
            if (m_tail)
                m_tail->next = n;
            m_tail = n;
            if (!m_head)
                m_head = n;
            ++m_count;
            return n;
        }
        if (!at->next)
            return InsertAfter(nullptr, v);
        return InsertBefore(at->next, v);
    }

    // Copies the value out before the node is deleted.
    T RemoveHead()
    {
        Node* n = NonEmpty(m_head);
        T v = n->data;
        RemoveAt(n);
        return v;
    }
    T RemoveTail()
    {
        Node* n = NonEmpty(m_tail);
        T v = n->data;
        RemoveAt(n);
        return v;
    }

    // Relinks the neighbours and moves the head or tail when the node was at an end.
    void RemoveAt(POSITION pos)
    {
        Node* n = At(pos);
        if (n->prev)
            n->prev->next = n->next;
        else
            m_head = n->next;
        if (n->next)
            n->next->prev = n->prev;
        else
            m_tail = n->prev;
        delete n;
        --m_count;
    }

    void RemoveAll()
    {
        Node* n = m_head;
        while (n) {
            Node* next = n->next;
            delete n;
            n = next;
        }
        m_head = m_tail = nullptr;
        m_count = 0;
    }

    // Searching starts after the given position, not at it, and compares with ==; it returns null
    // when nothing matches.
    POSITION Find(ARG v, POSITION after = nullptr) const
    {
        Node* n = after ? static_cast<Node*>(after)->next : m_head;
        for (; n; n = n->next)
            if (n->data == v)
                return n;
        return nullptr;
    }

    // Walks from the head; an index out of range gives null rather than throwing.
    POSITION FindIndex(INT_PTR index) const
    {
        if (index < 0 || index >= m_count)
            return nullptr;
        Node* n = m_head;
        while (index-- > 0)
            n = n->next;
        return n;
    }

    void AddTail(const CList& other)
    {
        for (Node* n = other.m_head; n; n = n->next)
            AddTail(n->data);
    }

private:
    // A null position throws instead of being dereferenced.
    static Node* At(POSITION pos)
    {
        if (!pos)
            throw std::out_of_range("list position is null");
        return static_cast<Node*>(pos);
    }
    static Node* NonEmpty(Node* n)
    {
        if (!n)
            throw std::out_of_range("list is empty");
        return n;
    }

    Node* m_head = nullptr;
    Node* m_tail = nullptr;
    INT_PTR m_count = 0;
};

class CStringList : public CList<CString, const char*> {};
class CPtrList : public CList<void*, void*> {};

// A list of object pointers. It does not own them; the system's subclasses
// delete their elements themselves.
class CObList : public CList<CObject*, CObject*> {};

// A map from text to pointer. Keys compare exactly. It iterates in the order
// the keys were first added (the class library's order is its hash order,
// which nothing may rely on; insertion order keeps what callers gave).
class CMapStringToPtr : public CObject {
public:
    // The block size tunes the class library's allocation only.
    explicit CMapStringToPtr(INT_PTR blockSize = 10) { (void)blockSize; }
    INT_PTR GetCount() const { return static_cast<INT_PTR>(m_items.size()); }
    INT_PTR GetSize() const { return GetCount(); }
    bool IsEmpty() const { return m_items.empty(); }
    // A null key is looked up as the empty string.
    BOOL Lookup(const char* key, void*& value) const
    {
        auto it = m_index.find(key ? key : "");
        if (it == m_index.end())
            return FALSE;
        value = m_items[it->second].second;
        return TRUE;
    }
    void SetAt(const char* key, void* value) { (*this)[key] = value; }
    // A missing key is added with a null value at the end of m_items, keeping insertion order;
    // m_index maps each key to its slot.
    void*& operator[](const char* key)
    {
        std::string k(key ? key : "");
        auto it = m_index.find(k);
        if (it != m_index.end())
            return m_items[it->second].second;
        m_index.emplace(k, m_items.size());
        m_items.emplace_back(std::move(k), nullptr);
        return m_items.back().second;
    }
    // Erasing shifts later entries, so the whole index is rebuilt, which costs time in proportion
    // to the map's size.
    BOOL RemoveKey(const char* key)
    {
        auto it = m_index.find(key ? key : "");
        if (it == m_index.end())
            return FALSE;
        m_items.erase(m_items.begin() + static_cast<long>(it->second));
        m_index.clear();
        for (size_t i = 0; i < m_items.size(); ++i)
            m_index.emplace(m_items[i].first, i);
        return TRUE;
    }
    void RemoveAll()
    {
        m_items.clear();
        m_index.clear();
    }

    // Iteration: the position is the index of the next entry plus one.
    POSITION GetStartPosition() const { return m_items.empty() ? nullptr : ToPos(1); }
    // A position holds index + 1, so entry 0 is not null. With three entries, positions run 1, 2,
    // 3, then null.
    void GetNextAssoc(POSITION& pos, CString& key, void*& value) const
    {
        // A null position would wrap to a huge index; the check below throws for it and for any
        // stale position.
        const size_t index = FromPos(pos) - 1;
        if (!pos || index >= m_items.size())
            throw std::out_of_range("map position out of range");
        key = m_items[index].first;
        value = m_items[index].second;
        pos = index + 1 < m_items.size() ? ToPos(index + 2) : nullptr;
    }

private:
    static POSITION ToPos(size_t n) { return reinterpret_cast<POSITION>(n); }
    static size_t FromPos(POSITION p) { return reinterpret_cast<size_t>(p); }
    std::vector<std::pair<std::string, void*>> m_items;
    std::unordered_map<std::string, size_t> m_index;
};
