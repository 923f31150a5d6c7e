/*
 * Reads small INI files from the test data folder and compares each section's lines with the exact
 * text expected. Sections are looked up by name, and the answer is a pointer to their lines, null
 * when the section is absent.
 */
#include "core/CIniReader.h"

#include <gtest/gtest.h>

using ZEVO::Core::CIniReader;
using Lines = std::vector<std::string>;

TEST(CIniReader, KeepsRawLinesOfEachSectionWithoutLineEnds)
{
    CIniReader reader(TEST_DATA_DIR "/crlf_sections.ini");
    ASSERT_TRUE(reader.sectionExists("FIXED-INPUT"));
    // Lines stay as written: "=" inside values and blanks around "=" are the caller's business.
    EXPECT_EQ(*reader.getSectionData("FIXED-INPUT"), (Lines{"Subject/id=ABC", "a=b=c", " a = spaced "}));
    // Brackets inside a line open no section, and a line without "=" is kept.
    EXPECT_EQ(*reader.getSectionData("SPECIAL-INPUT"),
              (Lines{"x=/ns:AnnotatedECG/ns:id[@root=\"1\"]/@root", "no equals sign"}));
    EXPECT_TRUE(reader.sectionExists("Empty"));
    // An empty section gives an empty list, not null.
    EXPECT_TRUE(reader.getSectionData("Empty")->empty());
    EXPECT_FALSE(reader.sectionExists("SWITCH-INPUT"));
    EXPECT_EQ(reader.getSectionData("SWITCH-INPUT"), nullptr);
}

TEST(CIniReader, AcceptsLoneCarriageReturnsAsLineEnds)
{
    CIniReader reader(TEST_DATA_DIR "/cr_only.ini");
    EXPECT_EQ(*reader.getSectionData("One"), Lines{"k=v"});
    EXPECT_EQ(*reader.getSectionData("Two"), Lines{"k2=v2"});
}

TEST(CIniReader, SectionNamesIgnoreCaseAndRepeatedSectionsGather)
{
    CIniReader reader(TEST_DATA_DIR "/bom_repeated_section.ini");
    // Lines of the repeated section follow one another in one list.
    EXPECT_EQ(*reader.getSectionData("ONE"), (Lines{"first", "second"}));
    EXPECT_EQ(*reader.getSectionData("two"), Lines{"x"});
}

TEST(CIniReader, MissingFileHasNoSections)
{
    // A missing file does not make the constructor throw.
    CIniReader reader(TEST_DATA_DIR "/no_such_file.ini");
    EXPECT_FALSE(reader.sectionExists("FIXED-INPUT"));
    EXPECT_EQ(reader.getSectionData("FIXED-INPUT"), nullptr);
}
