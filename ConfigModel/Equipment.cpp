/*
 * Builds an equipment whose five key-reader slots always carry fixed names, and checks each slot
 * index before it is used. The version-1 constructor copies the given readers in. The general
 * constructor parses a device count and marks every slot as not stored.
 */
#include "Equipment.h"

#include <climits>
#include <cstdlib>
#include <stdexcept>

#include "ConfigTypes.h"

namespace {

// These names are indexed by slot number and must stay in line with SLOT_COUNT.
const char* const kSlotNames[CEquipment::SLOT_COUNT] = {"KEYA", "KEYB", "KEYC", "KEYD", VIRTUAL_DEDICATED_READER};

int LeadingNumber(const CString& text)
{
    // strtol skips leading whitespace and reads an optional sign and digits. "12abc" gives 12, and
    // "abc" gives 0. Values beyond int range are clamped below.
    long value = std::strtol(text.GetString(), nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

int CheckedSlot(int slot)
{
    // Any index outside 0..4 throws std::out_of_range rather than reaching the array.
    if (slot < 0 || slot >= CEquipment::SLOT_COUNT)
        throw std::out_of_range("key-reader slot out of range");
    return slot;
}

} // namespace

CEquipment::CEquipment(const CString& name, const CString& port, const CKeyReader& keyA, const CKeyReader& keyB,
                       const CKeyReader& keyC, const CKeyReader& keyD, const CKeyReader& virtualReader)
    : m_name(name),
      m_port(port)
{
    m_slots[0] = keyA;
    m_slots[1] = keyB;
    m_slots[2] = keyC;
    m_slots[3] = keyD;
    m_slots[4] = virtualReader;
    // Naming comes after the copies, so the fixed slot names replace whatever names the given
    // readers carried.
    NameSlots();
}

CEquipment::CEquipment(const CString& name, const CString& port, const CString& deviceCount)
    : m_name(name),
      m_port(port),
      m_deviceCount(LeadingNumber(deviceCount))
{
    NameSlots();
    for (CKeyReader& slot : m_slots)
        slot.SetStored(false);
}

CKeyReader* CEquipment::GetKeyReader(int slot)
{
    return &m_slots[CheckedSlot(slot)];
}

const CKeyReader* CEquipment::GetKeyReader(int slot) const
{
    return &m_slots[CheckedSlot(slot)];
}

void CEquipment::SetKeyReader(int slot, const CKeyReader& keyReader)
{
    CKeyReader& target = m_slots[CheckedSlot(slot)];
    target = keyReader;
    // Assignment copied the source's name, so the fixed name is restored. CheckedSlot has already
    // thrown for a bad index, so indexing kSlotNames here stays in range.
    target.SetName(kSlotNames[slot]);
}

const char* CEquipment::SlotName(int slot)
{
    return kSlotNames[CheckedSlot(slot)];
}

void CEquipment::NameSlots()
{
    for (int i = 0; i < SLOT_COUNT; ++i)
        m_slots[i].SetName(kSlotNames[i]);
}

bool IsReservedResourceName(const CString& name)
{
    static const char* const reserved[] = {
        "KEYA", "KEYB", "KEYC", "KEYD", VIRTUAL_READER_KEY, VIRTUAL_DEDICATED_READER};
    for (const char* r : reserved)
        if (name == r)
            return true;
    return false;
}
