// The files of a study folder: what a folder load opens.
#include "Source/CPlenvorSuite2App.h"

#include "core/FileIdentity.h"

#include <deque>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;
using ZEVO::Core::CFileIdentity;
using ZEVO::Core::FileIdentityOf;

namespace {

// One walk over a folder tree. The real folders and files come first, in the order of their
// listings, the sub-folders' files where the sub-folder stands; symbolic links wait until the
// whole tree was walked, so that a link is followed only to what the real tree does not hold.
// Each folder is listed once, whatever name leads to it: a link back into a visited folder
// would otherwise make the walk endless.
class CFolderWalk
{
public:
    CFolderWalk(bool recurse, std::vector<std::string>& out,
                const std::function<void(const std::string&)>& warn)
        : m_recurse(recurse), m_out(out), m_warn(warn)
    {
    }

    // Throws std::filesystem::filesystem_error when the folder cannot be listed.
    void Run(const std::string& folder)
    {
        fs::directory_iterator listing(folder);
        if (const auto identity = FileIdentityOf(folder))
            m_folders.insert(*identity);
        Walk(std::move(listing));
        while (!m_links.empty()) {
            const fs::path link = std::move(m_links.front());
            m_links.pop_front();
            FollowLink(link);
        }
    }

private:
    void Warn(const std::string& text) const
    {
        if (m_warn)
            m_warn(text);
    }

    void Walk(fs::directory_iterator listing)
    {
        // Iterative: a deep tree needs no deep stack.
        std::vector<fs::directory_iterator> open;
        open.push_back(std::move(listing));
        while (!open.empty()) {
            fs::directory_iterator& current = open.back();
            if (current == fs::directory_iterator()) {
                open.pop_back();
                continue;
            }
            const fs::directory_entry entry = *current;
            std::error_code error;
            current.increment(error);
            if (error) {
                Warn("Folder " + entry.path().parent_path().string() + " cannot be listed to its end: "
                     + error.message());
                open.pop_back();
            }
            std::error_code ignored;
            if (entry.is_symlink(ignored)) {
                m_links.push_back(entry.path());
            } else if (entry.is_directory(ignored)) {
                if (m_recurse) {
                    if (auto sub = EnterFolder(entry.path()))
                        open.push_back(std::move(*sub));
                }
            } else {
                m_out.push_back(entry.path().string());
            }
        }
    }

    // The listing of a folder not visited yet; nothing for a visited one or one that cannot be
    // listed (with a warning).
    std::optional<fs::directory_iterator> EnterFolder(const fs::path& folder)
    {
        const auto identity = FileIdentityOf(folder.string());
        if (identity && m_folders.count(*identity) != 0)
            return std::nullopt;
        std::error_code error;
        fs::directory_iterator listing(folder, error);
        if (error) {
            Warn("Folder " + folder.string() + " cannot be listed: " + error.message());
            return std::nullopt;
        }
        if (identity)
            m_folders.insert(*identity);
        return listing;
    }

    void FollowLink(const fs::path& link)
    {
        std::error_code error;
        const fs::file_status target = fs::status(link, error);
        const auto identity = FileIdentityOf(link.string());
        if (error || !fs::exists(target) || !identity) {
            Warn("Skipped the link " + link.string() + ": it leads nowhere");
            return;
        }
        if (fs::is_directory(target)) {
            if (!m_recurse)
                return;
            if (m_folders.count(*identity) != 0) {
                Warn("Skipped the link " + link.string() + ": it leads into a folder already visited");
                return;
            }
            if (auto listing = EnterFolder(link))
                Walk(std::move(*listing));
            return;
        }
        // What the files collected so far are, asked of the system only now that a link to a file
        // needs it: a study of thousands of files without links costs no look at each.
        for (; m_identified < m_out.size(); ++m_identified)
            if (const auto collected = FileIdentityOf(m_out[m_identified]))
                m_files.insert(*collected);
        if (!m_files.insert(*identity).second) {
            Warn("Skipped the link " + link.string() + ": it leads to a file already collected");
            return;
        }
        m_out.push_back(link.string());
        m_identified = m_out.size();
    }

    const bool m_recurse;
    std::vector<std::string>& m_out;
    const std::function<void(const std::string&)>& m_warn;
    std::set<CFileIdentity> m_folders;
    std::set<CFileIdentity> m_files;
    // The files of m_out before this one are in m_files.
    std::size_t m_identified = m_out.size();
    std::deque<fs::path> m_links;
};

} // namespace

void CPlenvorSuite2App::CollectFiles(const std::string& folder, bool recurse, std::vector<std::string>& out,
                                     const std::function<void(const std::string&)>& warn)
{
    CFolderWalk(recurse, out, warn).Run(folder);
}
