// The one way tests reach into the install frame and its actions: the steps
// the install and uninstall sequences run, and the waits and free-space query
// of the SQL database actions. The library keeps those in use; replacing them
// is the tests' own (the tests' support library defines the scopes), so the
// shipped library carries none.
#pragma once

#include "InstallSequences.h"
#include "SqlDatabaseInstall.h"

struct ZarnInstallTestSeam {
    static SequenceSteps& StepsInUse();
    static DatabaseInstall::Hooks& HooksInUse();
};

// Other steps for the life of the object.
class CScopedSequenceSteps {
public:
    explicit CScopedSequenceSteps(SequenceSteps steps);
    ~CScopedSequenceSteps();
    CScopedSequenceSteps(const CScopedSequenceSteps&) = delete;
    CScopedSequenceSteps& operator=(const CScopedSequenceSteps&) = delete;

private:
    SequenceSteps m_previous;
};

namespace DatabaseInstall {

// Other hooks for the life of the object.
class CScopedHooks {
public:
    explicit CScopedHooks(Hooks hooks);
    ~CScopedHooks();
    CScopedHooks(const CScopedHooks&) = delete;
    CScopedHooks& operator=(const CScopedHooks&) = delete;

private:
    Hooks m_previous;
};

} // namespace DatabaseInstall
