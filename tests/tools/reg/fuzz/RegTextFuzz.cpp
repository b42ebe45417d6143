// Fuzz target: the .reg reader on arbitrary bytes gives sections, skipped
// lines or a refusal, never a crash; what it reads, written into a key as an
// import writes it, exports again.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "AfxText.h"
#include "RegText.h"
#include "RegTransaction.h"
#include "WinReg.h"
#include "ZarnPrefix.h"

namespace {

// A throwaway prefix; the writes of an input are never committed.
struct Setup {
    std::string folder;
    Setup()
    {
        char templ[] = "/tmp/zarn-fuzz-XXXXXX";
        folder = mkdtemp(templ);
        ZarnPrefix::SetRoot(folder + "/prefix");
    }
    ~Setup() { std::filesystem::remove_all(folder); }
};

void Write(HKEY key, const RegText::Value& v)
{
    if (v.wide) {
        std::u32string name;
        AfxText::Utf8ToUtf32(v.name, &name);
        const std::wstring wide(name.begin(), name.end());
        RegSetValueExW(key, wide.c_str(), 0, v.type, reinterpret_cast<const BYTE*>(v.data.data()),
                       static_cast<DWORD>(v.data.size()));
    } else {
        RegSetValueEx(key, v.name.c_str(), 0, v.type, reinterpret_cast<const BYTE*>(v.data.data()),
                      static_cast<DWORD>(v.data.size()));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Setup setup;
    std::vector<RegText::Section> sections;
    std::vector<RegText::Warning> warnings;
    std::string error;
    if (!RegText::Parse(std::string_view(reinterpret_cast<const char*>(data), size), &sections, &warnings, &error))
        return 0;
    CRegTransaction tx; // rolled back
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Fuzz", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr)
        != ERROR_SUCCESS)
        return 0;
    for (const RegText::Section& s : sections)
        for (const RegText::Value& v : s.values)
            if (!v.remove)
                Write(key, v);
    std::string problem;
    RegText::Export(
        key, "HKEY_CURRENT_USER\\Software\\Fuzz", [](std::string_view) { return LONG(ERROR_SUCCESS); }, &problem);
    RegCloseKey(key);
    return 0;
}
