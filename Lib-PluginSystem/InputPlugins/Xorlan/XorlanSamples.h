#pragma once

#include "Lib-PluginSystem/InputPlugins/Frame/CFilteredMarkup.h"
#include "Lib-PluginSystem/InputPlugins/Frame/CWaveformFile.h"
#include "Lib-PluginSystem/InputPlugins/Frame/CWaveformFilter.h"
#include "core/FileSystem.h"

#include <xercesc/util/XercesDefs.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace ZEVO::Xorlan {

// Takes the samples of the CHANNEL elements' DATA out of a file's bytes on their way to the
// parser (see CWaveformFilter), so that the parser reads only the markup around them and the
// samples are decoded from where they lie in the file. Elements named CHANNEL, channel or
// Channel are followed; any other letter case reaches the parser whole.
//
// It also refuses what no file of the format holds and the parser would have to keep whole: a
// value, text or comment longer than LongestValue bytes outside the samples it took out.
class CXorlanSampleFilter
{
public:
    explicit CXorlanSampleFilter(const std::string& path);
    CXorlanSampleFilter(const CXorlanSampleFilter&) = delete;
    CXorlanSampleFilter& operator=(const CXorlanSampleFilter&) = delete;

    // For CSecureSAX2Reader::FilterBytesWith with CWaveformFilter::Room: the file's next bytes,
    // filtered as CWaveformFilter::Filter does. Throws a SAXException at a value that is too long.
    std::size_t Filter(char* bytes, std::size_t length);

    // Call at every element the parser reports, with its name as written.
    void ElementStarts(const XMLCh* qname);

    // Where the DATA of the element reported last lies: in the parser's hands as the file has it,
    // in the file (pieces set), or lost (the filter gave up inside it or before it, so the
    // parser may hold only part of it: the file is to be read again without the filter).
    enum class EWhere { Parser, File, Lost };
    EWhere Data(const InputPlugins::WaveformPieces*& pieces) const;

    // Where and why the filter gave up, for the log.
    std::string Stop() const { return m_filter.Stop().Describe(); }

    // Reads the pieces of the samples (see CWaveformFile::ReadPieces).
    InputPlugins::CWaveformFile& File() { return m_file; }

    // Keeps the markup this filter passes on while the parser reads the whole file; once the
    // parse ended well, KeepReadMarkup hands it over to be kept (see CFilteredMarkup) for the
    // next pass over the same file, if the filter followed all of it and the file did not change.
    void CollectMarkup() { m_collecting = true; }
    void KeepReadMarkup();
    // Takes the markup an earlier pass kept of the file while the file is as that pass read it:
    // the parser is then to read that markup (KeptMarkup) in place of the file, and the samples
    // lie where that pass found them. False when nothing is kept of the file as it stands.
    bool TakeKeptMarkup();
    // The kept markup taken, or null.
    const std::string* KeptMarkup() const { return m_kept ? &m_kept->Markup() : nullptr; }

    // Recognition stops at the head of a file. Once it took the file, KeepReadHead keeps the
    // markup this filter passed on of the head (it collected it, see CollectMarkup) for the
    // header pass, if the filter followed all of it, the parse did not reach the file's end and
    // the file did not change.
    void KeepReadHead();
    // The header pass takes the head kept of the file while the file is as recognition read it:
    // the filter then goes on from the head's end, the parser is to read the head (KeptHead) and
    // the file after it, and the markup collected starts with the head's. False when no head is
    // kept of the file as it stands.
    bool TakeKeptHead();
    // The kept head taken, or null.
    const InputPlugins::CFilteredMarkup* KeptHead() const { return m_head.get(); }

    static constexpr std::uint64_t LongestValue = std::uint64_t(16) << 20;

private:
    static constexpr std::size_t None = static_cast<std::size_t>(-1);

    std::string m_path;
    // The file before its first byte was read.
    Core::FileStamp m_stamp;
    InputPlugins::CWaveformFilter m_filter;
    InputPlugins::CWaveformFile m_file;
    bool m_collecting = false;
    bool m_ended = false;
    std::string m_markup;
    std::shared_ptr<const InputPlugins::CFilteredMarkup> m_kept;
    std::shared_ptr<const InputPlugins::CFilteredMarkup> m_head;
    std::uint64_t m_handed = 0;         // bytes of the file handed to the filter
    std::array<std::size_t, 3> m_met{}; // elements reported per place
    std::size_t m_place = None;         // of the element reported last, and its ordinal there
    std::size_t m_ordinal = 0;
    std::uint64_t m_run = 0;            // bytes handed to the parser since its last '<'
};

// Thrown out of a pass whose file is to be read again without the filter (see EWhere::Lost).
struct CSamplesLost
{
    std::string lead;  // of the CHANNEL whose samples were lost
    std::string where; // where and why the filter gave up
};

} // namespace ZEVO::Xorlan
