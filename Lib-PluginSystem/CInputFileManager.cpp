#include "Lib-PluginSystem/CInputFileManager.h"

#include <stdexcept>

namespace ZEVO::PluginSystem {

CInputFileManager::~CInputFileManager()
{
    // Readers are deleted through their virtual destructors while their libraries are loaded.
    m_Readers.clear();
}

bool CInputFileManager::CanOpenFile(const std::string& path) const
{
    return FindReader(path) != nullptr;
}

ZEVO::CECGManager* CInputFileManager::FindReader(const std::string& path) const
{
    for (const auto& entry : m_Readers)
        if (entry.second->CanOpenFile(path))
            return entry.second.get();
    return nullptr;
}

void CInputFileManager::GetFileExtensions(std::list<std::string>& out) const
{
    out.clear();
    for (const auto& entry : m_Readers)
        out.push_back(entry.second->GetFileExtension());
}

void CInputFileManager::GetFormatNames(std::list<std::string>& out) const
{
    out.clear();
    for (const auto& entry : m_Readers)
        out.push_back(entry.second->GetFormatName());
}

std::unique_ptr<ZEVO::CECGDocument> CInputFileManager::OpenFile(const std::string& path, ZEVO::ProgressFunction progress) const
{
    for (const auto& entry : m_Readers)
        if (entry.second->CanOpenFile(path))
            return entry.second->CreateDocument(path, progress);
    throw std::runtime_error("Unsupported file: " + path);
}

std::unique_ptr<ZEVO::CECGDocument> CInputFileManager::CreateDocumentStub(const std::string& formatName,
                                                                           const std::string& path,
                                                                           int ecgCount) const
{
    const auto found = m_Readers.find(formatName);
    if (found == m_Readers.end())
        throw std::runtime_error("Unsupported fileType: " + formatName);
    return found->second->CreateDocumentStub(path, ecgCount);
}

} // namespace ZEVO::PluginSystem
