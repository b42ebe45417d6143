/*
 * Each constructor saves whatever is installed and puts its own seam or sources in place. The
 * destructor restores what was saved, so nested scopes have to unwind in reverse order.
 */
#include "MswRegistryTestSeam.h"

#include <utility>

MswRegistryTestSeam::MswRegistryTestSeam() : m_outer(Installed())
{
    Installed() = this;
}

MswRegistryTestSeam::~MswRegistryTestSeam()
{
    Installed() = m_outer;
}

MswNet::CScopedNetSources::CScopedNetSources(NetSources sources)
{
    std::lock_guard<std::mutex> lock(Lock());
    m_previous = std::exchange(Installed(), std::move(sources));
}

MswNet::CScopedNetSources::~CScopedNetSources()
{
    std::lock_guard<std::mutex> lock(Lock());
    Installed() = std::move(m_previous);
}
