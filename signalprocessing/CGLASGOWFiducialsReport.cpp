// The text report of an interpretation: the measurement matrix and the statements, as members of
// CGLASGOWFiducials.
#include "signalprocessing/CGLASGOWFiducials.h"

#include <algorithm>
#include <cstdio>

namespace ZEVO::Fiducials {

using namespace Glasgow;

namespace {

// The lowest 16-bit value marks a cell without a measurement; PrintMeasRow shows it as asterisks.
constexpr std::int16_t NotMeasured = -32768;

// Per-lead rows: byte offset of the row's 15 values in the matrix and its label.
struct MatrixRow
{
    std::size_t offset;
    const char* label;
};

// Rows print in this order. Offsets advance by 30 bytes, 15 values of two bytes, except for the
// jump from 1230 to 1380, which passes over the area PrintMatrix reads its global values from.
// Labels are nine characters long to keep the columns under the heading.
constexpr MatrixRow LeadRows[] = {
    {0, "P Ons    "},     {30, "P Dur    "},    {60, "QRS Ons  "},    {90, "QRS Dur  "},    {120, "ST80 Amp "},
    {150, "Q Dur    "},   {180, "R Dur    "},   {210, "S Dur    "},   {240, "R' Dur   "},   {270, "S' Dur   "},
    {300, "R'' Dur  "},   {330, "S'' Dur  "},   {360, "ST Dur   "},   {390, "T Ons    "},   {420, "T Dur    "},
    {450, "P+ Dur   "},   {480, "T+ Dur   "},   {510, "QRS IntD "},   {540, "P+ Amp   "},   {570, "P- Amp   "},
    {600, "P2P Amp  "},   {630, "R1 Amp   "},   {660, "Q Amp    "},   {690, "R Amp    "},   {720, "S Amp    "},
    {750, "R' Amp   "},   {780, "S' Amp   "},   {810, "R'' Amp  "},   {840, "S'' Amp  "},   {870, "ST Amp   "},
    {900, "STT28 Amp"},   {930, "STT38 Amp"},   {960, "T+ Amp   "},   {990, "T- Amp   "},   {1020, "QRS Area "},
    {1050, "P Area   "},  {1080, "T Area   "},  {1110, "P Morph  "},  {1140, "T Morph  "},  {1170, "R Notch  "},
    {1200, "DeltaConf"},  {1230, "ST Slope "},  {1380, "QT Int   "},
};

// The width is a minimum: 42 at width 5 becomes three blanks and "42", while a longer number is
// written in full and pushes the rest of its line to the right.
std::string Width(int value, int width)
{
    char text[32];
    std::snprintf(text, sizeof text, "%*d", width, value);
    return text;
}

// Offsets are in bytes but the matrix is indexed in 16-bit values, so offset 1260 reads element
// 630. Offsets must be even.
std::int16_t At(const std::int16_t* matrix, std::size_t byteOffset)
{
    return matrix[byteOffset / 2];
}

// Group and code decide together for "[H]": code 12368 in another group does not get it. The
// variant plays no part.
const char* MarkerOf(const StatementCode& code)
{
    if (code.group == 9 && code.code == 12368)
        return "[H]";
    if (code.group == 17 || code.group == 18)
        return "[R]";
    return "[D]";
}

} // namespace

// A null matrix drops only the measurement part; the version and the interpretation are still
// written.
void CGLASGOWFiducials::PrintReport(std::ostream& out, const std::string& version, const StatementCode* codes,
                                    int count, const std::int16_t* matrix, int dictType) const
{
    out << "Analysis Version: " << version << "\n\n";
    PrintMatrix(out, matrix);
    PrintInterp(out, codes, count, dictType);
}

void CGLASGOWFiducials::PrintMeasHead(std::ostream& out) const
{
    out << "               I     II    III    aVR    aVL    aVF     V1     V2  V3/V4R    V4     V5     V6\n";
}

// Prints the first StandardLeads values of a row and ignores the remaining ones. A cell is five
// characters plus two blanks, and the asterisk text has the same seven, so later columns stay
// aligned.
void CGLASGOWFiducials::PrintMeasRow(std::ostream& out, const std::string& label, const std::int16_t* values) const
{
    out << label << "  ";
    for (int i = 0; i < StandardLeads; ++i)
        out << (values[i] == NotMeasured ? "  ***  " : Width(values[i], 5) + "  ");
    out << "\n";
}

// A matrix that is not null must hold at least 702 values, because the last lead row starts at
// element 690 and twelve values are read from it.
void CGLASGOWFiducials::PrintMatrix(std::ostream& out, const std::int16_t* matrix) const
{
    if (!matrix)
        return;
    out << "Individual Lead Measurements\n============================\n\n";
    PrintMeasHead(out);
    for (const MatrixRow& row : LeadRows)
        PrintMeasRow(out, row.label, matrix + row.offset / 2);

    const auto value = [&](std::size_t offset) { return Width(At(matrix, offset), 5); };
    out << "\n\nGlobal Measurements\n===================\n\n";
    out << "QrsFrontalAxis       " << value(1260) << "   " << "PFrontalAxis " << value(1262) << "\n";
    out << "STFrontalAxis        " << value(1264) << "   " << "TFrontalAxis " << value(1266) << "\n";
    out << "Display Heart Rate   " << value(1354) << "\n";
    out << "Sinus Rate           " << value(1372) << "   Average RR   " << value(1374) << "\n";
    out << "Ventricular Rate     " << value(1376) << "   Average RR   " << value(1378) << "\n";
    out << "Heart Rate Variability                    " << value(1306) << "\n";
    out << "StdDev Normal RR Intervals                " << value(1308) << "\n";
    out << "QRS Pseudo Vector 4/8 Spatial Velocity    " << value(1268) << "\n";
    out << "QRS Pseudo Vector 5/8 Spatial Velocity    " << value(1270) << "\n";
    out << "QRS Pseudo Vector 6/8 Spatial Velocity    " << value(1272) << "\n";
    out << "QRS Pseudo Vector 7/8 Spatial Velocity    " << value(1274) << "\n";
    out << "QRS Pseudo Vector Maximum Amplitude       " << value(1276) << "\n";
    out << "\n";
    out << "LVH Score            " << value(1310) << "   LV Strain    " << value(1312) << "\n";
    out << "ST Duration          " << value(1324) << "\n";
    out << "PR Interval          " << value(1350) << "\n";
    out << "QT Interval          " << value(1352) << "\n";
    out << "QT Dispersion        " << value(1358) << "\n";
    out << "QT Corrected         " << value(1360) << "\n";
    out << "P Terminal (V1)      " << value(1356) << "\n";

    // Each line below tests one bit, lowest first. A value of 5 sets bits 0 and 2, so P waves
    // found and default gender used say Yes and the other three No. A new line in the table also
    // needs a higher loop bound.
    const std::int16_t flags = At(matrix, 1362);
    out << "\nFlags        " << flags << "\n";
    static const char* const FlagLines[] = {
        "  - P waves found           ", "  - Indeterminate QRS axis  ", "  - Default gender used     ",
        "  - Default race used       ", "  - Default age used        ",
    };
    for (int bit = 0; bit < 5; ++bit)
        out << FlagLines[bit] << ((flags & (1 << bit)) ? "Yes" : "No") << "\n";

    out << "\n\n"
        << "Overall Onsets, Terminations and Durations:\n"
        << "------------------------------------------\n"
        << "\n"
        << "           Onset       Termination    Duration\n";
    // The duration is read from its own place in the matrix, not worked out from onset and
    // termination.
    const auto wave = [&](const char* label, std::size_t onset, std::size_t termination, std::size_t duration) {
        out << label << value(onset) << "          " << value(termination) << "         " << value(duration) << "\n";
    };
    wave(" P        ", 1290, 1292, 1320);
    wave(" QRS      ", 1294, 1296, 1322);
    wave(" T        ", 1298, 1300, 1326);
    out << "\n";
}

// Lists one line per code, including empty ones and those without a dictionary row, so the output
// shows the codes as given. A code without a row prints only its numbers and does not affect the
// severity.
void CGLASGOWFiducials::PrintInterp(std::ostream& out, const StatementCode* codes, int count, int dictType) const
{
    out << "Interpretation\n==============\n\n"
        << "\n";
    int severity = -1;
    for (int i = 0; codes && i < count; ++i) {
        const StatementCode& code = codes[i];
        // The cast brings the code into the range 0 to 65535, so a negative one prints as a
        // positive number, -1 as 65535.
        out << "[" << Width(code.group, 2) << "," << Width(code.variant, 2) << ", "
            << Width(static_cast<std::uint16_t>(code.code), 7) << "]  ";
        if (IsEmpty(code)) {
            out << " \n";
            continue;
        }
        if (const auto* row = m_dictionary.Find(dictType, code.group, code.variant, code.code)) {
            out << row->text;
            severity = std::max<int>(severity, row->severity);
        }
        out << "\n";
    }
    out << "\n";
    // The summary row is chosen by the highest severity met: 2 looks up code 10. With no codes, or
    // none in the dictionary, severity is still -1 and code 7 is looked up. If that row is
    // missing, no summary is written.
    if (const auto* summary = m_dictionary.Find(dictType, 14, 1, severity + 8))
        out << "[14, 1, " << Width(summary->code, 7) << "]  " << summary->text;
    out << "\n";
}

// Writes statements as marked lines, joining continuations to the statement before them. Codes for
// which no row is found are skipped and do not raise the severity.
void CGLASGOWFiducials::PrintStatementText(std::ostream& out, const StatementCode* codes, int count,
                                           int dictType) const
{
    bool written = false;
    int severity = -1;
    for (int i = 0; codes && i < count; ++i) {
        const StatementCode& code = codes[i];
        std::string text;
        const auto* row = m_dictionary.FindText(dictType, code, text);
        if (!row)
            continue;
        // A continuation adds its text to the open line with neither line feed nor marker. A
        // statement A, its continuation B and a statement C, all of class D, give "[D]AB" and then
        // "[D]C". A continuation that comes first has no line to join, so it gets a marker of its
        // own.
        const bool continuation = CGlasgowDictionary::IsContinuation(row->text);
        if (!continuation) {
            if (written)
                out << "\n";
            out << MarkerOf(code);
        } else if (!written) {
            out << MarkerOf(code);
        }
        out << text;
        written = true;
        severity = std::max<int>(severity, row->severity);
    }
    // Ends the last open statement line so that the summary starts on a new one; when nothing was
    // written there is no line to end.
    if (written)
        out << "\n";
    if (const auto* summary = m_dictionary.Find(dictType, 14, 1, severity + 8))
        out << "[S]" << summary->text;
    out << "\n";
}

void CGLASGOWFiducials::PrintTuples(std::ostream& out, const StatementCode* codes, int count, int dictType) const
{
    int severity = -1;
    for (int i = 0; codes && i < count; ++i) {
        const StatementCode& code = codes[i];
        if (IsEmpty(code))
            continue;
        if (const auto* row = m_dictionary.Find(dictType, code.group, code.variant, code.code))
            severity = std::max<int>(severity, row->severity);
        // Group and variant go out as single raw bytes, not as digits, while the code follows as
        // decimal text.
        out.put(static_cast<char>(code.group));
        out.put(static_cast<char>(code.variant));
        out << code.code << "\n";
    }
    out << 14 << 1 << severity + 8 << "\n";
}

// Writes both counts, a row of presence digits, then the samples lead by lead, one per line. Each
// lead that is present must hold at least sampleCount values.
void CGLASGOWFiducials::PrintMedians(std::ostream& out, const std::int16_t* const* leads, int leadCount,
                                     int sampleCount, int leadMask) const
{
    out << leadCount << "\n" << sampleCount << "\n";
    // Stopping at lead 30 keeps the shift within the value bits of an int; higher leads count as
    // absent. A mask of 5 with four leads gives the digits 1010.
    const auto inMask = [leadMask](int lead) { return lead < 31 && ((leadMask >> lead) & 1) != 0; };
    for (int lead = 0; lead < leadCount; ++lead)
        out << (inMask(lead) ? "1" : "0");
    out << "\n";
    for (int lead = 0; lead < leadCount; ++lead) {
        // An absent lead, or one with a null pointer, is written as zeros, so the block holds
        // leadCount times sampleCount values whatever the mask and a lead's place can be computed.
        const bool present = inMask(lead) && leads && leads[lead];
        for (int i = 0; i < sampleCount; ++i)
            out << (present ? leads[lead][i] : 0) << "\n";
    }
}

} // namespace ZEVO::Fiducials
