// The rules of the translation (OdbcTranslate.h), as OdbcTranslate.cpp lists
// them: for the translation itself and the module's test seam.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "OdbcTranslate.h"

namespace OdbcTranslate {

struct Rule {
    const char* name;
    const char* construct; // what the rule rewrites, as the system writes it
    const char* becomes; // what the engine is sent instead
};

using Rewrite = std::function<std::string(const std::string&)>;

struct RuleImpl {
    Rule rule;
    Rewrite rewrite;
    // Applied once to the whole statement after the piece rewrites.
    Rewrite whole = nullptr;
};

// The engine's rules, in the order they are applied (none for Engine::Other).
const std::vector<RuleImpl>& RulesOf(Engine engine);

} // namespace OdbcTranslate
