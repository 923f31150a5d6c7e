/*
 * Checks the display texts built from a recording's header and annotations: device lines, joined
 * interpretation and start time caption. The tests fill a header or annotation set in memory and
 * compare the whole text, so spaces, placeholders and line ends count too.
 */
#include "pages/Frame/RecordingTexts.h"

#include "ecgmodel/CECGAnnotationSet.h"
#include "hl7model/CAnnotatedECG.h"
#include "hl7model/TessarkWaveform.h"

#include <gtest/gtest.h>

using namespace ZEVO::Pages;
namespace W = ZEVO::TESSARK::Waveform;
namespace R = ZEVO::TESSARK::RepresentativeBeat;

TEST(RecordingTexts, DeviceTextsJoinTheHeaderValuesOrTheirPlaceholders)
{
    CAnnotatedECG empty;
    EXPECT_EQ(DeviceText(empty, 0), "Device: --- sw: ---\r\nManufacturer: ---");
    // Missing values leave no --- here, unlike in the recording's own text; the two spaces are the
    // separators around an empty name.
    EXPECT_EQ(DerivedDeviceText(empty, 0, 0), "Device:  \r\nManufacturer: ");

    CAnnotatedECG header;
    // A line break inside a value would split the first line of the box.
    W::SetDeviceName(header, "MAC\n5500", 1);
    W::SetDeviceSoftware(header, "010A\n", 1);
    // The manufacturer keeps its line break, while "MAC\n5500" is joined to MAC5500.
    W::SetDeviceManufacturer(header, "GE\nHealthcare", 1);
    R::SetDeviceName(header, "ELI\n250", 1, 0);
    R::SetDeviceSoftware(header, "5.3", 1, 0);
    R::SetDeviceManufacturer(header, "Mortara", 1, 0);
    EXPECT_EQ(DeviceText(header, 1), "Device: MAC5500 sw: 010A\r\nManufacturer: GE\nHealthcare");
    EXPECT_EQ(DerivedDeviceText(header, 1, 0), "Device: ELI250 5.3\r\nManufacturer: Mortara");
}

TEST(RecordingTexts, StatementsComeBeforeSummariesWhereverTheSetHoldsThem)
{
    ZEVO::CECGAnnotationSet set;
    EXPECT_EQ(InterpretationStatements(set), "");
    set.AddAnnotation(ZEVO::AnnotationType::HR)->m_text = "72bpm";
    set.AddAnnotation(ZEVO::AnnotationType::INTERPRETATION_SUMMARY)->m_text = "Abnormal ECG";
    ZEVO::CECGAnnotation* sinus = set.AddAnnotation(ZEVO::AnnotationType::INTERPRETATION_STATEMENT);
    sinus->m_text = "Sinus rhythm";
    // Follows the first statement in the text; the summary, although added earlier, comes last,
    // and the heart rate is left out.
    set.AddAnnotation(ZEVO::AnnotationType::INTERPRETATION_STATEMENT, sinus)->m_text = "Left axis deviation";
    EXPECT_EQ(InterpretationStatements(set), "Sinus rhythm; Left axis deviation; Abnormal ECG; ");
}

TEST(RecordingTexts, TheCaptionIsTheStartOfTheFirstSeries)
{
    CAnnotatedECG header;
    EXPECT_EQ(StartTimeCaption(header), "");
    W::SetRecordingStartDateTime(header, "20021122091000", 0, "%FDA");
    // A year later than series 0, so a caption taken from the wrong series would show 2003.
    W::SetRecordingStartDateTime(header, "20031122091000", 1, "%FDA");
    EXPECT_EQ(StartTimeCaption(header), "22-Nov-2002 09:10:00");
}
