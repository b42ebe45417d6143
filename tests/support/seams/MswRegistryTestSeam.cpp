#include "MswRegistryTestSeam.h"

MswRegistryTestSeam::MswRegistryTestSeam() : m_outer(Installed())
{
    Installed() = this;
}

MswRegistryTestSeam::~MswRegistryTestSeam()
{
    Installed() = m_outer;
}
