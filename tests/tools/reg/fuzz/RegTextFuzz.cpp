// Fuzz target: the .reg reader on arbitrary bytes gives sections, skipped
// lines or a refusal, never a crash; what it reads writes again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "RegText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<RegText::Section> sections;
    std::vector<RegText::Warning> warnings;
    std::string error;
    if (!RegText::Parse(std::string_view(reinterpret_cast<const char*>(data), size), &sections, &warnings, &error))
        return 0;
    for (const RegText::Section& s : sections)
        for (const RegText::Value& v : s.values)
            if (!v.remove)
                RegText::ValueLine(v.name, v.type, v.data, v.wide);
    return 0;
}
