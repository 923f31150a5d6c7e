/*
 * Writes a view's settings to a Boost text archive and reads them back. The serialize templates
 * serve both directions, so one member list fixes the layout for saving and loading. A text
 * archive stores values without names, so the order alone tells them apart, and SaveViewOptions
 * and Items have to list the same items in the same order. Loading fills a local object through a
 * size-bounded archive, checks its values, and only then moves it into the caller's options.
 */
#include "graphics/options/ViewOptionsFile.h"

#include "core/CBoundedTextIArchive.h"
#include "core/CDeserializer.h"
#include "core/CSerializer.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/format.hpp>
#include <boost/serialization/map.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/utility.hpp>
#include <boost/serialization/vector.hpp>
#include <boost/serialization/version.hpp>

#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <type_traits>

// These numbers go into the file with the records and are what RefuseOtherVersion compares. Raise
// a record's number when its member list changes; files with the earlier number are then refused
// instead of being misread.
BOOST_CLASS_VERSION(ZEVO::Graphics::CGridOptions, 2)
BOOST_CLASS_VERSION(ZEVO::Graphics::CAnnOptions, 1)
BOOST_CLASS_VERSION(ZEVO::Graphics::CSignalOptions, 0)
BOOST_CLASS_VERSION(ZEVO::Graphics::CViewOptions, 0)

namespace ZEVO::Graphics {
namespace {

// A record stored in any version but the one written here is refused: its members are in the file
// in a layout this program does not know, and skipping them would shift every item after it.
template <class Record>
void RefuseOtherVersion(unsigned stored, const char* record)
{
    // Lower numbers are refused as well as higher ones: a CGridOptions record stored as 1 throws,
    // 2 passes. While saving, Boost hands in the current number, so the test has no effect there.
    if (stored != boost::serialization::version<Record>::value)
        throw boost::archive::archive_exception(boost::archive::archive_exception::unsupported_class_version, record);
}

} // namespace
} // namespace ZEVO::Graphics

namespace boost::serialization {

// The lead code is taken as it stands in the file; CheckLayout tests it after the whole archive
// has been read.
template <class Archive>
void serialize(Archive& ar, ZEVO::CLeadID& lead, const unsigned int)
{
    ar & lead.m_code;
    ar & lead.m_label;
}

template <class Archive>
void serialize(Archive& ar, ZEVO::Graphics::CGridOptions& o, const unsigned int version)
{
    ZEVO::Graphics::RefuseOtherVersion<ZEVO::Graphics::CGridOptions>(version, "CGridOptions");
    ar & make_nvp("DrawGrid", o.DrawGrid);
    ar & make_nvp("LeastPixelsBetweenThinLines", o.LeastPixelsBetweenThinLines);
    ar & make_nvp("GridXThick", o.GridXThick);
    ar & make_nvp("GridXThin", o.GridXThin);
    ar & make_nvp("GridYThick", o.GridYThick);
    ar & make_nvp("GridYThin", o.GridYThin);
    ar & make_nvp("rgbGridColor", o.rgbGridColor);
    ar & make_nvp("ThickPenStyle", o.ThickPenStyle);
    ar & make_nvp("ThinPenStyle", o.ThinPenStyle);
    ar & make_nvp("ThickWidth", o.ThickWidth);
    ar & make_nvp("ThinWidth", o.ThinWidth);
    // These two go in without a name, which makes no difference to a text archive. An XML archive
    // would not accept them this way.
    ar & o.ResolutionMode;
    ar & o.ResolutionLabel;
    ar & make_nvp("bDrawBoundaryRect", o.bDrawBoundaryRect);
    ar & make_nvp("FontSize", o.FontSize);
    ar & make_nvp("bEmphasizedGrid", o.bEmphasizedGrid);
}

template <class Archive>
void serialize(Archive& ar, ZEVO::Graphics::CSignalOptions& o, const unsigned int version)
{
    ZEVO::Graphics::RefuseOtherVersion<ZEVO::Graphics::CSignalOptions>(version, "CSignalOptions");
    ar & make_nvp("rgbColor", o.rgbColor);
    ar & make_nvp("PenStyle", o.PenStyle);
    ar & make_nvp("PenWidth", o.PenWidth);
    ar & make_nvp("SignalStyle", o.SignalStyle);
    ar & make_nvp("CanGoOutFromBoundary", o.CanGoOutFromBoundary);
    ar & make_nvp("FirstSamplePosition", o.FirstSamplePosition);
    ar & make_nvp("CircleRadius", o.CircleRadius);
    ar & make_nvp("WriteNumAfterNSample", o.WriteNumAfterNSample);
    ar & make_nvp("FirstSampleIsNum", o.FirstSampleIsNum);
}

template <class Archive>
void serialize(Archive& ar, ZEVO::Graphics::CAnnOptions& o, const unsigned int version)
{
    ZEVO::Graphics::RefuseOtherVersion<ZEVO::Graphics::CAnnOptions>(version, "CAnnOptions");
    ar & make_nvp("CaliperColor", o.CaliperColor);
    ar & make_nvp("DisplayCaliper", o.DisplayCaliper);
    ar & make_nvp("RegionColor", o.RegionColor);
    ar & make_nvp("DisplayRegion", o.DisplayRegion);
    ar & make_nvp("DisplayLabel", o.DisplayLabel);
    ar & make_nvp("HasRegion", o.HasRegion);
}

// Margins, choice lists and ShowAnnotations are not stored. On loading they keep what the
// CViewOptions constructor gave the local object, so a successful load sets them to their defaults
// in the caller's options as well.
template <class Archive>
void serialize(Archive& ar, ZEVO::Graphics::CViewOptions& o, const unsigned int version)
{
    ZEVO::Graphics::RefuseOtherVersion<ZEVO::Graphics::CViewOptions>(version, "CViewOptions");
    ar & make_nvp("MilliVoltsPerLead", o.MilliVoltsPerLead);
    ar & make_nvp("SecondsPerLead", o.SecondsPerLead);
    ar & make_nvp("LeadPerColumn", o.LeadPerColumn);
    ar & make_nvp("Superimposed", o.Superimposed);
    ar & make_nvp("GblAnnOnSupImpOFF", o.GblAnnOnSupImpOFF);
    ar & make_nvp("Columns", o.Columns);
    ar & make_nvp("Settings", o.Settings);
    ar & make_nvp("LeadOrder", o.LeadOrder);
}

} // namespace boost::serialization

namespace ZEVO::Graphics {
namespace {

// The reading half of the item order. An item added here needs its counterpart at the same place
// in SaveViewOptions.
template <class Archive, class Options>
void Items(Archive& ar, Options& o)
{
    ar & boost::serialization::make_nvp("GridOptions", o.GridOptions);
    ar & boost::serialization::make_nvp("SignalOptions", o.SignalOptions);
    ar & boost::serialization::make_nvp("AnnOptions", o.AnnOptions);
    ar & boost::serialization::make_nvp("SelectedAnnotation", o.SelectedAnnotation);
    ar & boost::serialization::make_nvp("DisplayOptionsRhythm", o.DisplayOptionsRhythm);
    ar & boost::serialization::make_nvp("DisplayOptionsRepBeat", o.DisplayOptionsRepBeat);
}

// Does not return, so the checks that call it need no error path of their own.
void Refuse(const char* what)
{
    throw std::runtime_error((boost::format("Error in deserialization: %s") % what).str());
}

// The finite test is needed because infinity is also above 0. NaN fails both conditions.
bool Drawable(float value)
{
    return std::isfinite(value) && value > 0.0f;
}

// What a view cannot draw is refused; counts out of range fall back to their defaults.
void CheckLayout(CViewOptions& layout)
{
    if (!Drawable(layout.SecondsPerLead) || !Drawable(layout.MilliVoltsPerLead))
        Refuse("time and voltage per strip must be above 0");
    // A fresh object supplies the fallback values, so they follow CViewOptions::Defaults: 7
    // columns become 1, and 0 leads become 12.
    const CViewOptions defaults;
    if (layout.Columns < 1 || layout.Columns > CViewOptions::MaxColumns)
        layout.Columns = defaults.Columns;
    if (layout.LeadPerColumn < 1 || layout.LeadPerColumn > CViewOptions::MaxLeads)
        layout.LeadPerColumn = defaults.LeadPerColumn;
    // A custom lead has nothing but its label to identify it, so an empty label is refused. An
    // empty lead order passes.
    for (const CLeadID& lead : layout.LeadOrder)
        if (!LeadSpecification::IsValid(lead.m_code) ||
            (lead.m_code == LeadSpecification::CUSTOM_LEAD && lead.m_label.empty()))
            Refuse("unknown lead in the lead order");
}

void Check(CViewOptionsFile& read)
{
    const CGridOptions& grid = read.GridOptions;
    if (grid.GridXThick <= 0 || grid.GridXThin <= 0 || grid.GridYThick <= 0 || grid.GridYThin <= 0)
        Refuse("grid distances must be above 0");
    for (const auto& entry : read.AnnOptions)
        if (!AnnotationMode::IsValid(entry.first))
            Refuse("unknown annotation kind");
    CheckLayout(read.DisplayOptionsRhythm);
    CheckLayout(read.DisplayOptionsRepBeat);
}

// Options files are a few kilobytes; anything far larger is not one.
constexpr std::uintmax_t MaxFileSize = 16u << 20;

} // namespace

void SaveViewOptions(const std::string& path, const CViewOptionsFile& options)
{
    Core::CSerializer<Core::TEXT_ARCHIVE> serializer(path);
    serializer.Serialize("GridOptions", options.GridOptions);
    serializer.Serialize("SignalOptions", options.SignalOptions);
    serializer.Serialize("AnnOptions", options.AnnOptions);
    serializer.Serialize("SelectedAnnotation", options.SelectedAnnotation);
    serializer.Serialize("DisplayOptionsRhythm", options.DisplayOptionsRhythm);
    serializer.Serialize("DisplayOptionsRepBeat", options.DisplayOptionsRepBeat);
    serializer.Close();
}

void LoadViewOptions(const std::string& path, CViewOptionsFile& options)
{
    // The error-code overloads keep std::filesystem from throwing its own exception type. A path
    // that does not exist passes this test and is left to the CDeserializer below.
    std::error_code error;
    if (std::filesystem::exists(path, error) && !std::filesystem::is_regular_file(path, error))
        throw std::runtime_error("Cannot open file '" + path + "': not a regular file");
    Core::CDeserializer<Core::TEXT_ARCHIVE> file(path);
    // A failed size query is refused with the same message as an oversized file. The limit is 16 *
    // 1,048,576 = 16,777,216 bytes, and a file of exactly that size still passes.
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size > MaxFileSize)
        Refuse("file too large");
    CViewOptionsFile read;
    // Turns whatever standard exception the archive throws, such as Boost's own or a failed
    // allocation, into the one error type and prefix that callers expect.
    try {
        Core::CBoundedTextIArchive archive(file, static_cast<std::size_t>(size));
        Items(archive, read);
    } catch (const std::exception& failure) {
        Refuse(failure.what());
    }
    // Stays outside the try block: inside it, a message from Refuse would be caught and given the
    // prefix a second time.
    Check(read);
    options = std::move(read);
}

} // namespace ZEVO::Graphics
