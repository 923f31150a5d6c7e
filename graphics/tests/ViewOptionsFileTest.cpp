#include "graphics/options/ViewOptionsFile.h"

#include "core/TempFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

using namespace ZEVO::Graphics;

namespace {

std::string Data(const std::string& name)
{
    return std::string(TEST_DATA_DIR) + "/" + name;
}

std::string ReadText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class ViewOptionsFileTest : public ::testing::Test
{
protected:
    std::string Path(const std::string& name) const { return m_folder.File(name); }
    std::string Write(const std::string& name, const std::string& text) const
    {
        std::ofstream(Path(name), std::ios::binary) << text;
        return Path(name);
    }

    ZEVO::Core::CTempFolder m_folder{"pelmora-options"};
};

// A set of options far from the defaults, so that a lost or shifted member shows.
CViewOptionsFile Changed()
{
    CViewOptionsFile o;
    o.GridOptions.DrawGrid = false;
    o.GridOptions.LeastPixelsBetweenThinLines = 5;
    o.GridOptions.ResolutionMode = 1;
    o.GridOptions.GridXThick = 100;
    o.GridOptions.GridXThin = 20;
    o.GridOptions.GridYThick = 250;
    o.GridOptions.GridYThin = 50;
    o.GridOptions.rgbGridColor = 0x123456;
    o.GridOptions.ThickWidth = 2;
    o.GridOptions.ResolutionLabel = "50 mm/s 20 mm/mV";
    o.GridOptions.bEmphasizedGrid = true;
    o.SignalOptions.rgbColor = 0xFF;
    o.SignalOptions.PenWidth = 3;
    o.SignalOptions.SignalStyle = 1;
    o.SignalOptions.WriteNumAfterNSample = 10;
    o.AnnOptions.erase(ZEVO::AnnotationMode::NOISE);
    o.AnnOptions[ZEVO::AnnotationMode::BEAT].DisplayLabel = true;
    o.SelectedAnnotation.RegionColor = 0x00FF00;
    o.DisplayOptionsRhythm.SecondsPerLead = 2.5f;
    o.DisplayOptionsRhythm.Columns = 4;
    o.DisplayOptionsRhythm.Superimposed = true;
    o.DisplayOptionsRhythm.Settings = 0x20102;
    o.DisplayOptionsRhythm.LeadOrder = {ZEVO::CLeadID(ZEVO::LeadSpecification::V2, ""),
                                        ZEVO::CLeadID(ZEVO::LeadSpecification::CUSTOM_LEAD, "Left arm 2")};
    o.DisplayOptionsRepBeat.MilliVoltsPerLead = 5.0f;
    o.DisplayOptionsRepBeat.LeadPerColumn = 6;
    return o;
}

void ExpectEqual(const CViewOptionsFile& a, const CViewOptionsFile& b)
{
    const CGridOptions &ga = a.GridOptions, &gb = b.GridOptions;
    EXPECT_EQ(ga.DrawGrid, gb.DrawGrid);
    EXPECT_EQ(ga.LeastPixelsBetweenThinLines, gb.LeastPixelsBetweenThinLines);
    EXPECT_EQ(ga.ResolutionMode, gb.ResolutionMode);
    EXPECT_EQ(ga.GridXThick, gb.GridXThick);
    EXPECT_EQ(ga.GridXThin, gb.GridXThin);
    EXPECT_EQ(ga.GridYThick, gb.GridYThick);
    EXPECT_EQ(ga.GridYThin, gb.GridYThin);
    EXPECT_EQ(ga.rgbGridColor, gb.rgbGridColor);
    EXPECT_EQ(ga.ThickWidth, gb.ThickWidth);
    EXPECT_EQ(ga.ResolutionLabel, gb.ResolutionLabel);
    EXPECT_EQ(ga.FontSize, gb.FontSize);
    EXPECT_EQ(ga.bEmphasizedGrid, gb.bEmphasizedGrid);
    EXPECT_EQ(a.SignalOptions.rgbColor, b.SignalOptions.rgbColor);
    EXPECT_EQ(a.SignalOptions.PenWidth, b.SignalOptions.PenWidth);
    EXPECT_EQ(a.SignalOptions.SignalStyle, b.SignalOptions.SignalStyle);
    EXPECT_EQ(a.SignalOptions.WriteNumAfterNSample, b.SignalOptions.WriteNumAfterNSample);
    EXPECT_EQ(a.SignalOptions.FirstSampleIsNum, b.SignalOptions.FirstSampleIsNum);
    ASSERT_EQ(a.AnnOptions.size(), b.AnnOptions.size());
    for (const auto& [mode, options] : a.AnnOptions) {
        ASSERT_TRUE(b.AnnOptions.count(mode)) << mode;
        const CAnnOptions& other = b.AnnOptions.at(mode);
        EXPECT_EQ(options.RegionColor, other.RegionColor) << mode;
        EXPECT_EQ(options.CaliperColor, other.CaliperColor) << mode;
        EXPECT_EQ(options.DisplayRegion, other.DisplayRegion) << mode;
        EXPECT_EQ(options.DisplayLabel, other.DisplayLabel) << mode;
        EXPECT_EQ(options.HasRegion, other.HasRegion) << mode;
    }
    EXPECT_EQ(a.SelectedAnnotation.RegionColor, b.SelectedAnnotation.RegionColor);
    for (auto [va, vb] : {std::pair{&a.DisplayOptionsRhythm, &b.DisplayOptionsRhythm},
                          std::pair{&a.DisplayOptionsRepBeat, &b.DisplayOptionsRepBeat}}) {
        EXPECT_EQ(va->Settings, vb->Settings);
        EXPECT_EQ(va->Superimposed, vb->Superimposed);
        EXPECT_EQ(va->MilliVoltsPerLead, vb->MilliVoltsPerLead);
        EXPECT_EQ(va->SecondsPerLead, vb->SecondsPerLead);
        EXPECT_EQ(va->LeadPerColumn, vb->LeadPerColumn);
        EXPECT_EQ(va->Columns, vb->Columns);
        EXPECT_EQ(va->GblAnnOnSupImpOFF, vb->GblAnnOnSupImpOFF);
        ASSERT_EQ(va->LeadOrder.size(), vb->LeadOrder.size());
        for (std::size_t i = 0; i < va->LeadOrder.size(); ++i) {
            EXPECT_EQ(va->LeadOrder[i].m_code, vb->LeadOrder[i].m_code);
            EXPECT_EQ(va->LeadOrder[i].m_label, vb->LeadOrder[i].m_label);
        }
    }
}

} // namespace

TEST(ViewOptionRecords, DefaultsAreThoseOfAFreshView)
{
    CViewOptions view;
    view.LeadOrder.clear();
    view.Columns = 3;
    view.Defaults();
    view.Defaults(); // twice: no duplicates in the lists
    ASSERT_EQ(view.LeadOrder.size(), 12u);
    EXPECT_EQ(view.LeadOrder.front().m_label, "I");
    EXPECT_EQ(view.LeadOrder.back().m_label, "V6");
    EXPECT_EQ(view.LeadOrder[3].m_code, ZEVO::LeadSpecification::AVR);
    EXPECT_EQ(view.Columns, 1);
    EXPECT_EQ(view.Settings, 0x10121);
    EXPECT_EQ(view.SecondChoices.size(), 6u);
    EXPECT_EQ(view.ColumnChoices.size(), 4u);

    CGridOptions grid;
    grid.ResolutionLabel = "50 mm/s 20 mm/mV";
    grid.ResolutionMode = 1;
    grid.Defaults();
    EXPECT_TRUE(grid.ResolutionLabel.empty());
    EXPECT_EQ(grid.ResolutionMode, 0);

    const CAnnModeOptions modes = DefaultAnnModeOptions();
    EXPECT_EQ(modes.size(), 9u);
    for (int mode = 9; mode <= 12; ++mode)
        EXPECT_FALSE(modes.count(static_cast<ZEVO::AnnotationMode::ANNOTATION_MODE>(mode)));
    EXPECT_EQ(modes.at(ZEVO::AnnotationMode::RHYTHM).CaliperColor, 0x1E7DE6u);
    EXPECT_FALSE(modes.at(ZEVO::AnnotationMode::LEVEL).HasRegion);
    EXPECT_TRUE(modes.at(ZEVO::AnnotationMode::AMPLITUDE).DisplayRegion);
}

// The file the defaults make is fixed: a golden archive, written and read.
TEST_F(ViewOptionsFileTest, DefaultsWriteTheGoldenArchiveAndReadBack)
{
    SaveViewOptions(Path("view.txt"), CViewOptionsFile());
    EXPECT_EQ(ReadText(Path("view.txt")), ReadText(Data("view_options_defaults.txt")));

    CViewOptionsFile read = Changed();
    LoadViewOptions(Data("view_options_defaults.txt"), read);
    ExpectEqual(read, CViewOptionsFile());
}

TEST_F(ViewOptionsFileTest, ChangedOptionsSurviveASaveAndLoad)
{
    SaveViewOptions(Path("view.txt"), Changed());
    CViewOptionsFile read;
    LoadViewOptions(Path("view.txt"), read);
    ExpectEqual(read, Changed());
    EXPECT_EQ(read.GridOptions.ResolutionLabel, "50 mm/s 20 mm/mV");
    EXPECT_EQ(read.AnnOptions.size(), 8u);
}

// Each broken file is refused whole with its text; the options keep every value they had.
TEST_F(ViewOptionsFileTest, BrokenFilesFailWholeAndLeaveTheOptions)
{
    const std::string golden = ReadText(Data("view_options_defaults.txt"));
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = golden;
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    struct Case {
        std::string name;
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"older_grid_version.txt", replaced("0 2 1 2 200", "0 1 1 2 200"),
         "Error in deserialization: class version CGridOptions"},
        {"newer_grid_version.txt", replaced("0 2 1 2 200", "0 3 1 2 200"),
         "Error in deserialization: class version"},
        {"zero_thin_distance.txt", replaced("0 2 1 2 200 40", "0 2 1 2 200 0"),
         "Error in deserialization: grid distances must be above 0"},
        {"negative_thick_distance.txt", replaced("0 2 1 2 200", "0 2 1 2 -200"),
         "Error in deserialization: grid distances must be above 0"},
        {"foreign_archive.txt", replaced("serialization::archive", "serialization::archivX"),
         "Error in deserialization: invalid signature"},
        {"not_an_archive.txt", "GridOptions=1\n", "Error in deserialization: input stream error"},
        {"huge_label.txt", replaced("9211135 0 0 1 1 0 0 ", "9211135 0 0 1 1 0 99999999999 "),
         "Error in deserialization: input stream error"},
        {"empty.txt", "", "Error in deserialization: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CViewOptionsFile options = Changed();
        try {
            LoadViewOptions(Write(c.name, c.text), options);
            ADD_FAILURE() << "loaded";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()).substr(0, c.error.size()), c.error);
        }
        ExpectEqual(options, Changed());
    }
}

TEST_F(ViewOptionsFileTest, EveryPrefixOfTheFileFailsCleanly)
{
    SaveViewOptions(Path("view.txt"), Changed());
    const std::string text = ReadText(Path("view.txt"));
    // The last byte is the line end; without it the archive still reads whole.
    for (std::size_t length = 0; length + 1 < text.size(); ++length) {
        CViewOptionsFile options;
        EXPECT_THROW(LoadViewOptions(Write("cut.txt", text.substr(0, length)), options), std::runtime_error)
            << length;
        ExpectEqual(options, CViewOptionsFile());
    }
}

TEST_F(ViewOptionsFileTest, MissingFileOrFolderFailsWithTheOpeningError)
{
    CViewOptionsFile options;
    EXPECT_THROW(LoadViewOptions(Path("missing.txt"), options), std::runtime_error);
    EXPECT_THROW(LoadViewOptions(m_folder.Path(), options), std::runtime_error);
    EXPECT_THROW(SaveViewOptions(Path("no/such/folder/view.txt"), options), std::runtime_error);
}

TEST_F(ViewOptionsFileTest, ColumnAndLeadCountsOutOfRangeFallBackToDefaults)
{
    struct Case {
        std::int16_t columns;
        std::int32_t leads;
        std::int16_t expectedColumns;
        std::int32_t expectedLeads;
    };
    const Case cases[] = {{0, 12, 1, 12}, {5, 4, 1, 4}, {-3, 0, 1, 12}, {4, 13, 4, 12}, {2, 6, 2, 6}};
    for (const Case& c : cases) {
        CViewOptionsFile options;
        options.DisplayOptionsRepBeat.Columns = c.columns;
        options.DisplayOptionsRepBeat.LeadPerColumn = c.leads;
        SaveViewOptions(Path("view.txt"), options);
        CViewOptionsFile read;
        LoadViewOptions(Path("view.txt"), read);
        EXPECT_EQ(read.DisplayOptionsRepBeat.Columns, c.expectedColumns) << c.columns;
        EXPECT_EQ(read.DisplayOptionsRepBeat.LeadPerColumn, c.expectedLeads) << c.leads;
    }
}
