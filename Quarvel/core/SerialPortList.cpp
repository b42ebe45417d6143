#include "SerialPortList.h"

#include <memory>
#include <mutex>
#include <vector>

#include "QuarvelTestSeam.h"
#include "WinReg.h"

const char* const CSerialPortList::kRegistryPath = "HARDWARE\\DEVICEMAP\\SERIALCOMM";

namespace {

std::mutex g_instanceLock;
std::unique_ptr<CSerialPortList> g_instance;
int g_instanceGeneration = 0;

} // namespace

CSerialPortList::CSerialPortList()
{
    Build();
}

const CSerialPortList& CSerialPortList::Instance()
{
    std::lock_guard<std::mutex> guard(g_instanceLock);
    const int generation = QuarvelTestSeam::Get().serialPortListGeneration.load();
    if (!g_instance || g_instanceGeneration != generation) {
        g_instance = std::make_unique<CSerialPortList>();
        g_instanceGeneration = generation;
    }
    return *g_instance;
}

void CSerialPortList::Build()
{
    ++QuarvelTestSeam::Get().serialPortListBuilds;
    m_names.RemoveAll();
    // Reading is all this needs: asking for more would leave a user without
    // administrator rights with the fallback names instead of the real ports.
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kRegistryPath, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        m_names.AddTail("COM1");
        m_names.AddTail("COM2");
        return;
    }
    DWORD maxName = 0;
    DWORD maxData = 0;
    RegQueryInfoKey(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &maxName, &maxData, nullptr,
                    nullptr);
    // Whole names and data, however long: a port name is never cut short.
    std::vector<char> name(maxName + 1);
    std::vector<BYTE> data(maxData + 1);
    DWORD index = 0;
    for (;;) {
        DWORD cchName = static_cast<DWORD>(name.size());
        DWORD cbData = static_cast<DWORD>(data.size());
        DWORD type = REG_NONE;
        const LONG rc = RegEnumValue(key, index, name.data(), &cchName, nullptr, &type, data.data(), &cbData);
        if (rc == ERROR_MORE_DATA) {
            // The key grew since it was measured: measure this value again.
            name.resize(name.size() * 2 + ZARN_REG_MAX_VALUE_NAME);
            data.resize(data.size() * 2 + 256);
            continue;
        }
        if (rc != ERROR_SUCCESS)
            break;
        ++index;
        if (type != REG_SZ && type != REG_EXPAND_SZ)
            continue;
        CString port;
        for (DWORD b = 0; b < cbData && data[b] != 0; ++b)
            port += static_cast<char>(data[b]);
        m_names.AddTail(port);
    }
    RegCloseKey(key);
}
