// The exported set of libZarnInstall.so against the exports header, and each
// export called through its calling shape.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "InstallerUi.h"
#include "ExportGuard.h"
#include "MsiHost.h"
#include "TestPrefix.h"
#include "ZarnInstallExports.h"

#ifndef ZARN_INSTALL_LIBRARY
// The library is loaded by this name unless the build supplies a path; a bare name is found by
// dlopen's normal search.
#define ZARN_INSTALL_LIBRARY "libZarnInstall.so"
#endif

// Every declaration has the type of its shape.
#define ZARN_CHECK_HANDLE(name) static_assert(std::is_same_v<decltype(&name), ZarnHandleAction>, #name);
#define ZARN_CHECK_FLAG(name) static_assert(std::is_same_v<decltype(&name), ZarnFlagAction>, #name);
#define ZARN_CHECK_DATABASE(name) static_assert(std::is_same_v<decltype(&name), ZarnDatabaseAction>, #name);
#define ZARN_CHECK_NOTES(name) static_assert(std::is_same_v<decltype(&name), ZarnReleaseNotesAction>, #name);
// The header's list applies one macro per calling shape to each action. Each expansion fails the
// build if that action's declared function pointer type differs from its shape's type.
ZARN_INSTALL_EXPORTS(ZARN_CHECK_HANDLE, ZARN_CHECK_FLAG, ZARN_CHECK_DATABASE, ZARN_CHECK_NOTES)
static_assert(sizeof(MSIHANDLE) == 4, "an installer session handle is 32 bits");
// Loaders call the flag actions expecting a one-byte return, so the size of bool is pinned.
static_assert(sizeof(bool) == 1, "flag actions return a one-byte boolean");

namespace {

// The defined, global symbols of a shared object's dynamic symbol table.
std::set<std::string> DefinedDynamicSymbols(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::set<std::string> names;
    // Too short a file, one that is not 64-bit ELF, or a section table that runs past the end all
    // give an empty set, which the test reports as unreadable.
    if (file.size() < sizeof(Elf64_Ehdr))
        return names;
    const auto* eh = reinterpret_cast<const Elf64_Ehdr*>(file.data());
    if (std::string(reinterpret_cast<const char*>(eh->e_ident), 4) != "\177ELF" || eh->e_ident[EI_CLASS] != ELFCLASS64)
        return names;
    if (eh->e_shoff + size_t(eh->e_shnum) * sizeof(Elf64_Shdr) > file.size())
        return names;
    const auto* sections = reinterpret_cast<const Elf64_Shdr*>(file.data() + eh->e_shoff);
    for (int i = 0; i < eh->e_shnum; ++i) {
        if (sections[i].sh_type != SHT_DYNSYM)
            continue;
        // Each dynamic symbol table names, through sh_link, the string table that holds its symbol
        // names.
        const Elf64_Shdr& strtab = sections[sections[i].sh_link];
        const auto* syms = reinterpret_cast<const Elf64_Sym*>(file.data() + sections[i].sh_offset);
        const size_t count = sections[i].sh_size / sizeof(Elf64_Sym);
        for (size_t k = 0; k < count; ++k) {
            const int binding = ELF64_ST_BIND(syms[k].st_info);
            // Undefined symbols are imports and local ones are not visible, so only defined
            // global, weak and unique symbols count as exports.
            if (syms[k].st_shndx == SHN_UNDEF
                || (binding != STB_GLOBAL && binding != STB_WEAK && binding != STB_GNU_UNIQUE))
                continue;
            // st_name is a byte offset into the linked string table.
            const char* name = file.data() + strtab.sh_offset + syms[k].st_name;
            names.insert(name);
        }
    }
    return names;
}

// The per-shape counts (31 + 6 + 1 + 1) must add up to the 39 unique names, so no name appears
// twice.
TEST(ZarnInstallExports, HeaderListsThirtyNineActionsByShape)
{
    int counts[4] = {};
    std::set<std::string> unique;
    for (const auto& e : kZarnInstallExports) {
        ++counts[static_cast<int>(e.shape)];
        unique.insert(e.name);
    }
    EXPECT_EQ(31, counts[int(ZarnExportShape::Handle)]);
    EXPECT_EQ(6, counts[int(ZarnExportShape::Flag)]);
    EXPECT_EQ(1, counts[int(ZarnExportShape::Database)]);
    EXPECT_EQ(1, counts[int(ZarnExportShape::ReleaseNotes)]);
    EXPECT_EQ(39u, unique.size());
}

// The comparison runs both ways: every header name must be exported, and every export must be a
// header action.
TEST(ZarnInstallExports, SymbolTableIsExactlyTheHeader)
{
    const std::set<std::string> exported = DefinedDynamicSymbols(ZARN_INSTALL_LIBRARY);
    ASSERT_FALSE(exported.empty()) << "cannot read " << ZARN_INSTALL_LIBRARY;
    std::set<std::string> expected;
    for (const auto& e : kZarnInstallExports)
        expected.insert(e.name);
    for (const auto& name : expected)
        EXPECT_TRUE(exported.count(name)) << name << " is not exported";
    for (const auto& name : exported)
        EXPECT_TRUE(expected.count(name)) << name << " is exported but not an action";
}

// Loads the shared library as the setup does and shows its boxes on a
// scripted port given to the installer session.
class LoadedLibrary : public PrefixTest {
protected:
    void SetUp() override
    {
        PrefixTest::SetUp();
        // The scripted port is given to the session layer before the session opens, so the
        // library's boxes go to it.
        ZMsi::SetUiPort(m_host);
        m_session = ZMsi::OpenSession();
        // Loaded once and kept, as the host keeps it until it ends.
        static void* lib = dlopen(ZARN_INSTALL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        m_lib = lib;
        ASSERT_NE(nullptr, m_lib) << dlerror();
    }
    void TearDown() override
    {
        ZMsi::CloseSession(m_session);
        ZMsi::SetUiPort(nullptr);
        PrefixTest::TearDown();
    }
    // Looks the action up by name and casts it to the caller's shape type; a missing symbol is
    // reported as a failure naming the action.
    template <class T>
    T Action(const char* name)
    {
        void* symbol = dlsym(m_lib, name);
        EXPECT_NE(nullptr, symbol) << name;
        return reinterpret_cast<T>(symbol);
    }

    // Records every box the library shows through the session and answers from its queue.
    std::shared_ptr<CScriptedUiPort> m_host = std::make_shared<CScriptedUiPort>();
    MSIHANDLE m_session = 0;
    void* m_lib = nullptr;
};

TEST_F(LoadedLibrary, UninstallMultosSucceedsAtOnce)
{
    // Returns 1 straight away, and neither the host's port nor the test's own port records a box.
    EXPECT_EQ(1u, Action<ZarnHandleAction>("UninstallMultos")(m_session));
    EXPECT_TRUE(m_host->Records().empty());
    EXPECT_TRUE(Ui().Records().empty()) << "the library showed a box outside the session's port";
}

TEST_F(LoadedLibrary, UnattendedWithoutAHostPortTheDefaultButtonAnswers)
{
    // With the host port removed, a box has no one to show it to; the action gets the default
    // answer, fails with 0 and nothing is recorded.
    ZMsi::SetUiPort(nullptr);
    // Every action is built: one that fails with a box on a fresh machine.
    EXPECT_EQ(0u, Action<ZarnHandleAction>("ShouldInstallContinue")(m_session));
    EXPECT_TRUE(m_host->Records().empty());
    EXPECT_TRUE(Ui().Records().empty());
}

} // namespace
