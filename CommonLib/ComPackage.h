// Package objects: objects that write themselves into a package stream and
// read themselves back, and the package array holding packages of one class.
#pragma once

#include <stdexcept>
#include <vector>

#include "Afx.h"
#include "PackageStream.h"
#include "ZarnException.h"

enum PackageType : DWORD {
    PT_CLIENTINFO = 1,
    PT_GENERALOBJ = 6,
    PT_GENERALOBJ_ARR = 7,
    PT_LAST = 80,
};

// The name of a package type; numbers outside the table as "UNKNOWN (n)".
CString GetPackageTypeName(LONG type);

class CComPackage {
public:
    CComPackage(DWORD packageType, DWORD packageVersion)
        : m_dwPackageType(packageType),
          m_dwPackageVersion(packageVersion)
    {
    }
    virtual ~CComPackage() = default;

    // Member by member, in the class's order. Failures throw CRCPtr<CZarnException>.
    virtual bool Write(CPackageStream& stream) = 0;
    virtual bool Read(CPackageStream& stream) = 0;
    virtual void Clear() = 0;
    virtual CString ToString() const = 0;
    // The description text with its terminating zero.
    virtual CRCPtr<CByteArray> ToByteArray() const = 0;

    // The package's byte form: type, version, then the members.
    CRCPtr<CByteArray> ToBytes();
    virtual void FromBytes(const CByteArray& bytes);

    DWORD GetPackageType() const { return m_dwPackageType; }
    DWORD GetPackageVersion() const { return m_dwPackageVersion; }
    void SetPackageVersion(DWORD version) { m_dwPackageVersion = version; }

protected:
    CComPackage(const CComPackage&) = default;
    // Assignment copies members only; type and version stay.
    CComPackage& operator=(const CComPackage&) { return *this; }

    static CRCPtr<CByteArray> TextBytes(const CString& text);

    DWORD m_dwPackageType;
    DWORD m_dwPackageVersion;
};

// A package holding a vector of packages of class T.
template <typename T, DWORD packageType, DWORD version>
class CComPackageArray : public CComPackage {
public:
    CComPackageArray() : CComPackage(packageType, version) {}
    CComPackageArray(const CComPackageArray& other) : CComPackage(packageType, version), m_elements(other.m_elements) {}
    CComPackageArray& operator=(const CComPackageArray& other)
    {
        m_elements = other.m_elements;
        return *this;
    }

    INT_PTR GetSize() const { return static_cast<INT_PTR>(m_elements.size()); }
    T GetAt(UINT index) const
    {
        CheckIndex(index);
        return m_elements[index];
    }
    void SetAt(UINT index, T element)
    {
        CheckIndex(index);
        m_elements[index] = element;
    }
    // Appends a copy of the element's members.
    void Add(const T& element)
    {
        m_elements.emplace_back();
        m_elements.back() = element;
    }

    bool Write(CPackageStream& stream) override
    {
        const DWORD count = static_cast<DWORD>(m_elements.size());
        if (count > 0) {
            CRCPtr<CByteArray> first = ElementBytes(m_elements[0]);
            stream.Reserve(static_cast<size_t>(1.5 * (static_cast<double>(first->GetSize()) * count)));
        }
        if (!stream.WriteElement(&count, sizeof count, ET_DWORD))
            THROW_ZARN_EXCEPTION(ZARN_E_ARRAY_WRITE);
        for (const T& element : m_elements) {
            CRCPtr<CByteArray> bytes = ElementBytes(element);
            if (!stream.WriteElement(bytes->GetData(), static_cast<DWORD>(bytes->GetSize()), ET_BYTES))
                THROW_ZARN_EXCEPTION(ZARN_E_ARRAY_WRITE);
        }
        return true;
    }

    // All or nothing: a refused input leaves the elements as they were.
    bool Read(CPackageStream& stream) override
    {
        DWORD count = 0;
        if (!stream.ReadDword(count))
            THROW_ZARN_EXCEPTION(ZARN_E_ARRAY_READ);
        // A count the bytes left cannot hold is refused before anything is
        // allocated for it, and the vector grows only as elements arrive.
        if (count > stream.GetRemaining() / kSmallestElement)
            THROW_ZARN_EXCEPTION(ZARN_E_ARRAY_READ);
        std::vector<T> elements;
        for (DWORD i = 0; i < count; ++i) {
            CByteArray bytes;
            if (!stream.ReadBytes(bytes))
                THROW_ZARN_EXCEPTION(ZARN_E_ARRAY_READ);
            T scratch;
            scratch.FromBytes(bytes);
            elements.emplace_back();
            elements.back() = scratch;
        }
        m_elements.swap(elements);
        return true;
    }

    // As the base, except that a refused byte form leaves the array as it was.
    void FromBytes(const CByteArray& bytes) override
    {
        std::vector<T> before;
        before.swap(m_elements);
        const DWORD formerVersion = m_dwPackageVersion;
        try {
            CComPackage::FromBytes(bytes);
        } catch (...) {
            m_elements.swap(before);
            m_dwPackageVersion = formerVersion;
            throw;
        }
    }

    void Clear() override { m_elements.clear(); }

    CString ToString() const override
    {
        if (m_elements.empty())
            return "EMPTY";
        CString text = GetPackageTypeName(static_cast<LONG>(m_dwPackageType));
        text += ": ";
        const size_t shown = m_elements.size() < 20 ? m_elements.size() : 20;
        for (size_t i = 0; i < shown; ++i) {
            text += m_elements[i].ToString();
            text += ", ";
        }
        text += "END";
        return text;
    }

    CRCPtr<CByteArray> ToByteArray() const override { return TextBytes(ToString()); }

private:
    static void CheckIndex(UINT index, size_t size)
    {
        if (index >= size)
            throw std::out_of_range("invalid vector<T> subscript");
    }
    void CheckIndex(UINT index) const { CheckIndex(index, m_elements.size()); }

    // An element's byte form, written with the array's version.
    static CRCPtr<CByteArray> ElementBytes(const T& element)
    {
        T scratch;
        scratch.Clear();
        scratch.SetPackageVersion(version);
        scratch = element;
        return scratch.ToBytes();
    }

    // The least an element takes: the header of its byte block. (An element
    // cut shorter than a package is refused by the element's own read.)
    static constexpr size_t kSmallestElement = 5;

    std::vector<T> m_elements;
};
