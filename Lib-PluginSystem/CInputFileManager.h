#pragma once

#include "Lib-PluginSystem/Revision.h"
#include "ecgmodel/CECGManager.h"
#include "ecgmodel/ProgressFunction.h"

#include <boost/signals2/signal.hpp>

#include <list>
#include <map>
#include <memory>
#include <string>

namespace ZEVO::PluginSystem {

// The kernel's registry of readers: exactly one ZEVO::CECGManager per format name. RegisterManager
// and GetRevision are inline because input plugins compile them in.
class CInputFileManager
{
public:
    CInputFileManager()
        : m_RevisionKeyword("$Revision: 1.10 $")
        , m_Revision(RevisionNumber(m_RevisionKeyword))
    {
    }
    ~CInputFileManager();
    CInputFileManager(const CInputFileManager&) = delete;
    CInputFileManager& operator=(const CInputFileManager&) = delete;

    // Takes ownership of the reader under its format name; a reader registered earlier under the
    // same name is deleted here.
    void RegisterManager(ZEVO::CECGManager* reader)
    {
        if (!reader)
            return;
        std::shared_ptr<ZEVO::CECGManager> owner(reader);
        const std::string key = owner->GetFormatName();
        m_Readers[key] = owner;
        ManagerRegistered(reader);
    }

    // "1.10": plugins register only with a manager of exactly this revision.
    const std::string& GetRevision() const { return m_Revision; }

    // True as soon as one reader, in format-name order, accepts the file. No document follows, so
    // what readers kept from their recognition for one is released (HeldMemory).
    bool CanOpenFile(const std::string& path) const;
    // The first reader, in format-name order, that accepts the file; null when none does, and then
    // the reason of a reader that knew the file but refused it is noted (RecognitionNotes). The
    // reader is owned here and lives as long as the kernel.
    ZEVO::CECGManager* FindReader(const std::string& path) const;
    // Every reader under its format name, in format-name order.
    const std::map<std::string, std::shared_ptr<ZEVO::CECGManager>>& GetReaders() const { return m_Readers; }
    // Clear out, then list every reader's extension (without the dot) in format-name order.
    void GetFileExtensions(std::list<std::string>& out) const;
    // Clear out, then list every format name in order; the i-th name belongs to the i-th extension.
    void GetFormatNames(std::list<std::string>& out) const;
    // The first reader that accepts the file creates the document; the caller owns it. No reader:
    // std::runtime_error with the reason of a reader that knew the file but refused it, otherwise
    // "Unsupported file: %s". The reader's own errors pass unchanged.
    std::unique_ptr<ZEVO::CECGDocument> OpenFile(const std::string& path, ZEVO::ProgressFunction progress) const;
    // The reader of formatName creates a document that has read nothing; the caller owns it.
    // Unknown format: std::runtime_error "Unsupported fileType: %s".
    std::unique_ptr<ZEVO::CECGDocument> CreateDocumentStub(const std::string& formatName, const std::string& path,
                                           int ecgCount) const;

    // Raised once per RegisterManager call with the new reader.
    boost::signals2::signal<void(ZEVO::CECGManager*)> ManagerRegistered;

private:
    std::map<std::string, std::shared_ptr<ZEVO::CECGManager>> m_Readers;
    std::string m_RevisionKeyword;
    std::string m_Revision;
};

} // namespace ZEVO::PluginSystem
