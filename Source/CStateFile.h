#pragma once

#include "lib-mostrel/CModule.h"

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ZEVO {
class CECGDocument;
}
namespace ZEVO::Core {
class CAtomicFile;
}
namespace ZEVO::Framework {
class CCommunicationManager;
}
class CStubsStateBlob;

// Writes and reads suite state files (*.ssf): the loaded documents as stubs and the state of
// every module on the bus. While it exists it is the bus module "StateFileManager", the sender
// of the save-state and load-state messages; it lives on the stack around one save or load.
//
// File layout, integers 32-bit little-endian:
//   0  "SUITE\0"   6  version 1   7  reserved 0
//   8  stubs offset (24)   12  stubs length   16  modules offset   20  modules end
//   24 the stubs section: a Boost text archive of the object "StubsState" (CStubsStateBlob)
//   modules offset: one record per module (20-byte zero-padded name, body length, body)
//   modules end: "SUITE\0"
class CStateFile : public ZEVO::Framework::CModule
{
public:
    using JobList = std::list<std::pair<std::function<void()>, std::string>>;
    // Runs the jobs one after the other under the title; answers IDOK, or IDCANCEL when the
    // user stopped the run.
    using JobRunner = std::function<int(const std::string& title, JobList jobs)>;

    // studyFolder: the folder of the last load, against which the stubs' files are checked.
    // Without a runner the jobs run in the progress dialog. Registers on the bus.
    CStateFile(ZEVO::Framework::CCommunicationManager* bus, std::string studyFolder,
               JobRunner runner = nullptr);
    ~CStateFile() override;
    CStateFile(const CStateFile&) = delete;
    CStateFile& operator=(const CStateFile&) = delete;

    // Writes the file through a temporary file that replaces path only when all was written; the
    // documents' stubs, and after the last of them the whole file, are written by jobs of the
    // runner, one a document ("Operation cancelled" when the user stopped them). Throws
    // std::runtime_error with the message for the user; path is then untouched.
    void SaveStateFile(const char* path);
    // Replaces the loaded documents by the file's stubs and gives every module its record. The
    // file is read and checked by a job of the runner, then the stubs are made into documents and
    // those put into the pool by jobs of their own ("Operation cancelled" when the user stopped
    // them before the modules took their records). Throws std::runtime_error with the message for
    // the user; the documents and the modules are then as they were before the call. Once the load
    // was announced ("StartOfParsingInputFiles"; a study folder that no longer holds the stubs'
    // files fails there) its end is announced too, after the documents and the modules' states
    // were put back.
    void LoadStateFile(const char* path);
    // The file LoadStateFile is reading, for the modules to name in what they log about their
    // records; empty outside a load.
    static const std::string& GetLoadingFile();
    // The stubs the last LoadStateFile left out, each as the path of its file, ": " and why it
    // could not become a document (also logged); the other stubs were loaded.
    const std::vector<std::string>& GetLeftOutStubs() const { return m_leftOut; }

    void OnRegister() override {}
    void OnUnRegister() override {}
    void OnData(const char*, const char*, boost::any*) override {}
    void OnAskData(const char*, boost::any&) override {}
    void OnDataSent(const char*) override {}
    void OnSaveState(std::ostream*) override {}
    void OnLoadState(std::istream*, long) override {}

private:
    // One load's replacement of the pool's documents and the modules' states by the file's.
    class CReplacement;
    using Documents = std::vector<std::pair<std::string, std::unique_ptr<ZEVO::CECGDocument>>>;

    void Log(int level, const std::string& message);
    // Runs work as the one job of a list under the loading title, labelled label; throws what work
    // threw, or "Operation cancelled" when the user stopped the run.
    void RunAsOneJob(const std::string& label, const std::function<void()>& work);
    // The documents of the stubs, made outside the pool, one job a stub; a stub that fails is
    // logged and left out (m_leftOut). Throws "Operation cancelled" when the user stopped the jobs.
    Documents MakeDocuments(const std::string& folder, const std::map<std::string, std::string>& stubs);
    // The whole file of the blob's stubs (its check values computed here) and the modules' states
    // (asked for on the GUI thread), put on disk in the temporary file of file, made here for path;
    // Commit makes it path's.
    void WriteStateFile(const char* path, CStubsStateBlob& blob, std::optional<ZEVO::Core::CAtomicFile>& file);

    ZEVO::Framework::CCommunicationManager* m_bus;
    std::string m_studyFolder;
    JobRunner m_runner;
    std::vector<std::string> m_leftOut;
};
