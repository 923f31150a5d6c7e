/*
 * Each change is made by a callback that RegistryFile::Update runs on the map of keys, where
 * m_key, computed once at construction, picks the entry.
 */
#include "core/CKeyWriter.h"

#include "core/RegistryFile_p.h"

#include <stdexcept>

namespace ZEVO::Core {

CKeyWriter::CKeyWriter(RegistryRoot root, const std::string& subKey)
    : m_key(RegistryFile::KeyName(root, subKey))
{
    // Indexing the map creates the entry, so the key exists before a value is written.
    RegistryFile::Update([this](RegistryFile::Keys& keys) { keys[m_key]; });
}

void CKeyWriter::SetValue(const std::string& name, unsigned long type, const std::string& data)
{
    if (type == REG_DWORD && data.size() != 4)
        throw std::invalid_argument("A REG_DWORD value holds four bytes, not " + std::to_string(data.size()));
    // Without a zero, find gives npos and substr keeps the whole text.
    const std::string stored = type == REG_SZ || type == REG_EXPAND_SZ ? data.substr(0, data.find('\0')) : data;
    RegistryFile::Update([&](RegistryFile::Keys& keys) {
        // A value keeps the letter case of its first writer.
        keys[m_key][name] = {type, stored};
    });
}

void CKeyWriter::SetDWordValue(const std::string& name, std::uint32_t value)
{
    // Shifting fixes the byte order on any host: 1080 (0x438) becomes 38 04 00 00.
    std::string data(4, '\0');
    for (int i = 0; i < 4; ++i)
        data[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    SetValue(name, REG_DWORD, data);
}

void CKeyWriter::DeleteValue(const std::string& name)
{
    RegistryFile::Update([&](RegistryFile::Keys& keys) { keys[m_key].erase(name); });
}

} // namespace ZEVO::Core
