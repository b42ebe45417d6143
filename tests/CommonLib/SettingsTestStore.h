// A settings store for tests: keeps values in memory and records every call.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ZarnProperty.h"

namespace ztest {

// Keeps one in-memory map per value kind, each keyed by the full registry path. Each override
// takes the one mutex, records the call and then reads or writes its map, so concurrent calls are
// serialised.
class RecordingSettingsStore : public CSettingsStore {
public:
    // deleted (optional) is incremented when the store is destroyed.
    explicit RecordingSettingsStore(int* deleted = nullptr) : m_deleted(deleted) {}
    // The counter is not owned by the store; it is only bumped if one was given.
    ~RecordingSettingsStore() override
    {
        if (m_deleted)
            ++*m_deleted;
    }

    bool GetBinaryValue(const VantrellZarn::CZarnBinaryProperty& s, CByteArray& bytes) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Record("GetBinary", s);
        auto it = m_binary.find(Key(s));
        // A read is recorded even when it fails. With failing reads set, or no stored value, the
        // out parameter is left untouched.
        if (m_failReads || it == m_binary.end())
            return false;
        bytes.vec() = it->second;
        return true;
    }
    bool GetStringValue(const VantrellZarn::CZarnStringProperty& s, CString& text) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Record("GetString", s);
        auto it = m_strings.find(Key(s));
        if (m_failReads || it == m_strings.end())
            return false;
        text = it->second;
        return true;
    }
    bool GetDwordValue(const VantrellZarn::CZarnDwordProperty& s, DWORD& value) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Record("GetDword", s);
        auto it = m_dwords.find(Key(s));
        if (m_failReads || it == m_dwords.end())
            return false;
        value = it->second;
        return true;
    }
    void SetBinaryValue(const VantrellZarn::CZarnBinaryProperty& s, const CByteArray& bytes) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Record("SetBinary", s);
        // A write replaces any earlier value at the same path.
        m_binary[Key(s)] = bytes.vec();
    }
    void SetStringValue(const VantrellZarn::CZarnStringProperty& s, const CString& text) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Record("SetString", s);
        m_strings[Key(s)] = text.str();
    }
    void SetDwordValue(const VantrellZarn::CZarnDwordProperty& s, DWORD value) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Record("SetDword", s);
        m_dwords[Key(s)] = value;
    }

    // Returns a copy taken under the lock, so a caller can compare it while other threads keep
    // adding calls.
    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    void SetFailReads(bool fail)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_failReads = fail;
    }
    void SetRecording(bool on)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_recording = on;
    }

private:
    // Two settings with the same registry path share one entry.
    static std::string Key(const VantrellZarn::CZarnProperty& s) { return s.GetRegistryPath().str(); }
    // Each caller already holds the mutex; entries look like "GetString <path>".
    void Record(const char* op, const VantrellZarn::CZarnProperty& s)
    {
        if (m_recording)
            m_calls.push_back(std::string(op) + " " + Key(s));
    }

    // May be null, when no counter was given.
    int* m_deleted;
    std::mutex m_mutex;
    bool m_failReads = false;
    bool m_recording = true;
    std::vector<std::string> m_calls;
    std::map<std::string, std::string> m_strings;
    std::map<std::string, DWORD> m_dwords;
    std::map<std::string, std::vector<BYTE>> m_binary;
};

} // namespace ztest
