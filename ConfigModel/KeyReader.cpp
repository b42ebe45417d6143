/*
 * Copies of a key-reader slot duplicate its name, assigned device names and stored flag.
 */
#include "KeyReader.h"

CKeyReader::CKeyReader(const CKeyReader& other) : CConfigObject(other), m_name(other.m_name), m_stored(other.m_stored)
{
    m_assignedDevices.Copy(other.m_assignedDevices);
}

CKeyReader& CKeyReader::operator=(const CKeyReader& other)
{
    // Self-assignment is skipped; when the objects differ, Copy replaces the assigned names.
    if (this != &other) {
        m_name = other.m_name;
        m_assignedDevices.Copy(other.m_assignedDevices);
        m_stored = other.m_stored;
    }
    return *this;
}

void CKeyReader::SetAssignedDevices(const CStringArray& devices)
{
    // Passing the slot's own array returns early, because RemoveAll would empty it before Copy
    // reads it.
    if (&devices == &m_assignedDevices)
        return;
    m_assignedDevices.RemoveAll();
    m_assignedDevices.Copy(devices);
}
