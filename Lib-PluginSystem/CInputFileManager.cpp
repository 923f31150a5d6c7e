#include "Lib-PluginSystem/CInputFileManager.h"

#include "core/HeldMemory.h"
#include "ecgmodel/RecognitionNotes.h"

#include <optional>
#include <stdexcept>

namespace ZEVO::PluginSystem {

CInputFileManager::~CInputFileManager()
{
    // Readers are deleted through their virtual destructors while their libraries are loaded.
    m_Readers.clear();
}

bool CInputFileManager::CanOpenFile(const std::string& path) const
{
    const bool accepted = FindReader(path) != nullptr;
    // No document follows from here: what the reader kept for one is given back.
    Core::ReleaseHeldMemory();
    RecognitionNotes::ClearRefusals();
    return accepted;
}

ZEVO::CECGManager* CInputFileManager::FindReader(const std::string& path) const
{
    RecognitionNotes::ClearRefusals();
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
    if (ZEVO::CECGManager* reader = FindReader(path))
        return reader->CreateDocument(path, progress);
    // A reader that knew the file for one of its own says why it could not take it.
    if (std::optional<std::string> reason = RecognitionNotes::TakeRefusal(path))
        throw std::runtime_error(*reason);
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
