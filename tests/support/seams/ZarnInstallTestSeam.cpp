/*
 * Each scope swaps its steps or hooks into the install seam and puts the previous ones back when
 * it is destroyed, so nested scopes have to end in reverse order.
 */
#include "ZarnInstallTestSeam.h"

#include <utility>

CScopedSequenceSteps::CScopedSequenceSteps(SequenceSteps steps)
    : m_previous(std::exchange(ZarnInstallTestSeam::StepsInUse(), std::move(steps)))
{
}

CScopedSequenceSteps::~CScopedSequenceSteps()
{
    ZarnInstallTestSeam::StepsInUse() = std::move(m_previous);
}

DatabaseInstall::CScopedHooks::CScopedHooks(Hooks hooks)
    : m_previous(std::exchange(ZarnInstallTestSeam::HooksInUse(), std::move(hooks)))
{
}

DatabaseInstall::CScopedHooks::~CScopedHooks()
{
    ZarnInstallTestSeam::HooksInUse() = std::move(m_previous);
}
