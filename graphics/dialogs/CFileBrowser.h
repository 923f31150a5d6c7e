#pragma once

#include <boost/filesystem/path.hpp>

#include <QFileDialog>
#include <QStringList>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace ZEVO::Graphics {

// The suite's file chooser for opening (one or several files) and saving. The caller reads every
// chosen file as a path through begin()..end() and the folder of the choice through directory().
class CFileBrowser : public QFileDialog
{
    Q_OBJECT

public:
    // Explorer style, file must exist, several files, no read-only box, overwrite prompt.
    static const std::uint32_t DefaultFlags;

    // filter: pairs of a description and its patterns, all separated by "|" and ended by "||"
    // ("HL7 Files (*.xml)|*.xml|All Files (*.*)|*.*||"); patterns within a pair separated by ";".
    // A save dialog (open false) always chooses one file that need not exist.
    CFileBrowser(bool open, const char* defaultExtension, const char* fileName, std::uint32_t flags,
                 const char* filter, const std::string& initialFolder = std::string(), QWidget* parent = nullptr);
    ~CFileBrowser() override;

    // IDOK when the user chose, IDCANCEL when not; the selection is then empty.
    int DoModal();

    const boost::filesystem::path* begin() const { return m_selectedPaths.data(); }
    const boost::filesystem::path* end() const { return m_selectedPaths.data() + m_selectedPaths.size(); }
    std::reverse_iterator<const boost::filesystem::path*> rbegin() const
    {
        return std::reverse_iterator<const boost::filesystem::path*>(end());
    }
    std::reverse_iterator<const boost::filesystem::path*> rend() const
    {
        return std::reverse_iterator<const boost::filesystem::path*>(begin());
    }
    std::size_t size() const { return m_selectedPaths.size(); }
    const boost::filesystem::path& directory() const { return m_directory; }

    // The dialog's name filters for a filter text of the form above. "*.*" means every file, as
    // it does for the formats' users, so it becomes "*".
    static QStringList NameFilters(const std::string& filter);

private:
    std::vector<boost::filesystem::path> m_selectedPaths;
    boost::filesystem::path m_directory;
    std::string m_initialFolder;
    bool m_open;
};

} // namespace ZEVO::Graphics
