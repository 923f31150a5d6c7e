#pragma once

#include "graphics/report/CPrintInfo.h"
#include "graphics/report/CReportPrinter.h"

#include <QFont>
#include <QPen>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QPagedPaintDevice;
class QPainter;
class QPrinter;

namespace ZEVO::Graphics {

// A data box of the caller's (as a category) or one of its lines (as a field).
// Category: title; page; 0; width in percent; bold first line; centred.
// Field: text; page; category number (from 1); 0; 0; 0.
struct CUSTOM_NOTES
{
    std::string text;
    int n1 = 0;
    int n2 = 0;
    int n3 = 0;
    int n4 = 0;
    int n5 = 0;
};

// Prints fixed ECG report pages: a header, data boxes, lead strips on millimetre paper with
// annotation marks, and a footer. The caller hands over 16-bit samples, texts and numbers through
// the setters, chooses a report type for each of up to nine pages and prints. Pages are laid out
// in millimetres on any paged device; k mm is trunc(k x dots per millimetre) device units.
class CPrintReportView : public QWidget
{
    Q_OBJECT

public:
    struct RT_ANNOTATION
    {
        QString text;
        QString lead;
        int onset = 0;
        int offset = 0;
        int vertical = 0;
        int kind = 0; // 0 marks at onset and offset, 1 tangent lines
        QPoint points[6];
    };

    static constexpr int MaxPages = 9;
    static constexpr int Slots = 15;
    // Commands the view answers.
    static constexpr int ID_FILE_PRINT = 57607;
    static constexpr int ID_FILE_PRINT_DIRECT = 57608;
    static constexpr int ID_FILE_PRINT_PREVIEW = 57609;
    static constexpr int ID_PRINT_PDF = 1025;
    // Header bitmaps of the suite's resources: a logo four times as wide as high, and a banner
    // as wide as a landscape page's header band, to be stretched over it.
    static constexpr unsigned int HeaderLogo = 5020;
    static constexpr unsigned int HeaderBanner = 5021;

    explicit CPrintReportView(QWidget* parent = nullptr);
    ~CPrintReportView() override;

    static int MapLead(const char* name);
    static const char* MapLeadIndex(int index);
    static QString FormatString(const QString& value, const QString& unit);

    void ResetAll();

    // Samples are not copied: they must stay valid until the report is printed.
    void SetECG(const short* samples[Slots], const int counts[Slots]);
    void SetRepBeat(const short* samples[Slots], const int counts[Slots]);
    void SetSampleRate(int rate) { m_sampleRate = rate; }
    void SetUnits_Mv(int resolution) { m_resolution = resolution; }
    void SetStudyData(const char* protocol, const char* site);
    void SetSubjectData(const char* id, const char* name, const char* birth, const char* age, const char* gender);
    void SetVisitData(const char* visit, const char* dateTime, const char* timePoint);
    void SetCardiacData(const char* hr, const char* pr, const char* qrs, const char* qtQtc, const char* axes);
    void SetCardiacData(const char* hr, const char* pr, const char* qrs, const char* qtcbQtcf);
    void SetCardiacData(const char* hr, const char* rr, const char* pr, const char* qrs, const char* qt,
                        const char* qtcbQtcf);
    void SetCardiacData(const char* hr, const char* pr, const char* qrs, const char* qtQtc, const char* axes,
                        const char* pDuration, const char* rrPr);
    void SetMeasurementsData(const char* hr, const char* pr, const char* qrs, const char* qt, const char* qtcbQtcf,
                             const char* extra);
    void SetReportType(unsigned int type, int page);
    void SetNotesType(unsigned int kind, int page);
    void EnableAnnotation(int on, int page);
    void EnableVerbose(int on, int page);
    void SetLongLead(int lead, int page);
    void SetLongLead(const char* lead, int page);
    void SetSingleLead(int lead);
    void SetSingleLead(const char* lead);
    void SetStartSecond(float s1, float s2, float s3, float s4, int page);
    void SetTitle(const char* title);
    // A header picture: a bitmap of the program's resources, by its identifier (":/bitmaps/<id>.bmp";
    // the suite ships HeaderLogo and HeaderBanner), or a .bmp file of the caller's.
    void SetBitampHeader(unsigned int resource, int stretched);
    void SetBitampHeader(const char* path, int stretched);
    void SetInterpretation(const char* text);
    void SetQTcAnalysis(const char* text);
    void SetText(const char* text);
    void SetGlobalRR(float milliseconds) { m_globalRR = milliseconds; }
    void SetAutomaticMsr(int on) { m_automaticMeasurements = on; }
    void SetFontType(unsigned int kind) { m_fontKind = kind; }
    void SetFooterLeft(const char* text);
    QString GetFooterLeft() const { return m_footerLeft; }
    void SetApplicationName(const char* name);
    void SetOutPutPDFFileName(const char* path);
    QString GetOutPutPDFFileName() const { return m_outputPdf; }
    void SetDefaultPDFPrinter(unsigned int kind) { m_pdfPrinterKind = kind; }
    void SetCategory(const char* title, int page, int percent, int boldFirstLine, int centred);
    void SetField(const char* text, int page, int category);
    void ResetCategories();
    QString GetLastError() const { return m_lastError; }
    int IsPrinting() const { return m_printing; }

    void SetECGAnnotation(int onset, int offset, const char* lead, int vertical, const char* text);
    void SetECGTangentAnnotation(QPoint p1, QPoint p2, QPoint p3, QPoint p4, QPoint p5, QPoint p6, const char* lead,
                                 const char* text);
    void SetRepBeatAnnotation(int onset, int offset, const char* lead, int superimposed, int vertical,
                              const char* text);
    void SetRepBeatTangentAnnotation(QPoint p1, QPoint p2, QPoint p3, QPoint p4, QPoint p5, QPoint p6,
                                     const char* lead, const char* text);

    // The application's printer (empty: the system's default).
    QString GetPrinterName() const;

    // Answers the view's commands: print with the print dialog (its choices of printer, paper,
    // pages, copies and file kept), print directly, preview (its Print button is the print
    // command), print to PDF. All print on the application's printer. False when the print did not
    // happen (cancelled, no printer); GetLastError then says why.
    bool OnCommand(int command);

    // Prints every page on the device: the framework's print cycle. The device's first page is
    // the report's first page.
    void PrintToDevice(QPagedPaintDevice* device);
    // Prints one page on a painter (its device gives the page size): the page info's current page.
    void PrintOnDC(QPainter* dc, CPrintInfo* info);

    void ReportOnlyWaveform6x2(QPainter* dc, CPrintInfo* info, int width, int height, const char* topLabel,
                               int penWidth);
    void ReportOnlyWaveform3x4AndOneLong(QPainter* dc, CPrintInfo* info, int width, int height,
                                         const char* topLabel, int penWidth);

    // Page geometry (device units) of the page printed last.
    int CalcDimensions(QPainter* dc, const QSize* pageSize = nullptr, const QSizeF* paperSizeMm = nullptr);
    float GetDotsPerMm() const { return m_dotsPerMm; }
    QRect GetPageRect() const { return m_pageRect; }
    QRect GetFrameRect() const { return m_frameRect; }
    QRect GetBodyRect() const { return m_bodyRect; }
    QRect GetHeaderRect() const { return m_headerRect; }
    QRect GetFooterRect() const { return m_footerRect; }
    QString GetReportName() const { return m_reportName; }
    QString GetPageText() const { return m_pageText; }
    QString GetDataText(int slot) const { return m_data[slot]; }
    int GetColumnStart(int column, int page) const { return m_columnStart[column][page - 1]; }
    int GetStripLead(int strip) const { return m_stripLeads[strip]; }
    bool IsFineGrid() const { return m_fineGrid != 0; }
    const std::vector<CUSTOM_NOTES>& GetCategories() const { return m_categories; }

    // Measures from the annotations into the data texts (from the ECG's or from the superimposed
    // beats' annotations); answers 1.
    int CalcMeasurements(int fromEcg);
    float GetMean(std::vector<RT_ANNOTATION> annotations, const char* name) const;
    // The lines of a text box: one per carriage return, and the text after the last one.
    static QStringList TextLines(const QString& text);

protected:
    virtual bool OnPreparePrinting(CPrintInfo* info);
    virtual void OnBeginPrinting(CPrintInfo* info);
    virtual void OnPrint(QPainter* dc, CPrintInfo* info);
    virtual void OnEndPrinting(CPrintInfo* info);

    // Asks for a printer, listing the system's and the built-in PDF printers; empty on Cancel.
    virtual QString PrinterSetup(QWidget* parent);
    // Asks where the PDF goes when the caller named no file; empty on Cancel.
    virtual QString AskPdfFileName();
    virtual void ShowMessage(const QString& text);

private:
    struct Pens;
    struct Fonts;

    void InitAttributes();
    void CreateGDIObjects(int penWidth);
    void DeleteGDIObjects();
    int Mm(double millimetres) const;
    int Page(const CPrintInfo* info) const { return info ? info->m_nCurPage : 1; }

    void PrintHeader(QPainter* dc, CPrintInfo* info);
    void PrintGrid(QPainter* dc, CPrintInfo* info, const QRect* area, unsigned int scale, const char* topLabel,
                   const char* bottomLabel);
    void PrintRoundRect(QPainter* dc, CPrintInfo* info, const QRect* box, const QString& title, unsigned int frameKind,
                        const QStringList& lines, int columns, int boldFirstLine, int centred);
    void PrintFooter(QPainter* dc, CPrintInfo* info);
    void Write2Columns(QPainter* dc, CPrintInfo* info, QRect area);

    void PrintSmallNotes(QPainter* dc, CPrintInfo* info, const QRect* area, int withMeasurements, int average);
    void PrintNotes(QPainter* dc, CPrintInfo* info, const QRect* area, const QString& title);
    void PrintNotes2(QPainter* dc, CPrintInfo* info, const QRect* area);
    void PrintCustomNotes(QPainter* dc, CPrintInfo* info, const QRect* area);
    // The study, subject and visit boxes of the large arrangements; answers column 3's left edge.
    int PrintNotesColumns(QPainter* dc, CPrintInfo* info, const QRect* area, bool withCardiac);
    QStringList StudyLines() const;
    QStringList SubjectLines() const;
    QStringList VisitLines(bool small) const;
    QStringList CardiacLines() const;
    QStringList MeasurementLines() const;

    void StandardPage(QPainter* dc, CPrintInfo* info, const QString& reportName, int withMeasurements, int average,
                      int stripHeightMm, int layout);
    void DrawLayout(QPainter* dc, CPrintInfo* info, int layout, QRect area);

    bool EcgDefined() const;
    // Notes the strips' leads and draws the 25 mm/s grid; false (and the error set) when the ECG
    // is undefined, so that only the grid shows.
    bool BeginLayout(QPainter* dc, CPrintInfo* info, const int* leads, const QRect* grid, const char* topLabel,
                     const char* bottomLabel);
    bool LeadDefined(int lead) const;
    void DrawStrip(QPainter* dc, const short* samples, int first, int count, double x0, double y0, double xStep,
                   double yScale);
    int StripLength(int lead, int first, int wanted) const;
    void DrawPulse(QPainter* dc, double xe, double y0, bool fast);
    void DrawLabel(QPainter* dc, int x, int y, const QString& text);
    void DrawTimeText(QPainter* dc, int x, int y, int firstSample);
    void DrawLongLead(QPainter* dc, CPrintInfo* info, const QRect& grid, double baseline, bool pulse,
                      bool markersOnly);

    // Rows of strips in columns (3x4, 6x2): the leads in strip order, the column width in
    // millimetres of paper, the seconds each strip shows, and the baselines in device units.
    void DrawColumns(QPainter* dc, CPrintInfo* info, const int* leads, int columns, double columnMm, double seconds,
                     const QRect& area, double firstBaseline, double pitch, bool pulses, bool markersOnly);
    void DrawSignal_12x1(QPainter* dc, CPrintInfo* info, QRect area);
    void DrawSignal_4x3(QPainter* dc, CPrintInfo* info, QRect area);
    void DrawSignal_6x1(QPainter* dc, CPrintInfo* info, QRect area, int part);
    void DrawSignal_6x2(QPainter* dc, CPrintInfo* info, QRect area, const char* topLabel, const char* bottomLabel,
                        int pulses);
    void DrawSignal_4x3_And_1_Long(QPainter* dc, CPrintInfo* info, QRect area, const char* topLabel,
                                   const char* bottomLabel, int pulses);
    void DrawSignal_6x2_And_1_Long(QPainter* dc, CPrintInfo* info, QRect area);
    void DrawSignal_RepBeat(QPainter* dc, CPrintInfo* info, QRect area);
    void DrawSignal_1xSeconds(QPainter* dc, CPrintInfo* info, QRect area, int strips);
    void DrawExtended4x3(QPainter* dc, CPrintInfo* info, int boxesBottom);
    void DrawExtended1x1(QPainter* dc, CPrintInfo* info, int boxesBottom);

    // Draws the annotations of one strip. markerLength: the marks' length in millimetres.
    void PrintAnnotations(QPainter* dc, CPrintInfo* info, std::pair<unsigned long, unsigned long> range,
                          std::pair<float, float> scale, int strip, QPoint origin, int fromEcg, int superimposed,
                          bool markersOnly = false, double markerLength = 10);

    bool PrintPdf();
    bool PrintDirect();
    bool PrintWithDialog();
    bool PrintPreview();
    // The print cycle over the pages, in that order (a page may come again, as a copy); false when
    // the device cannot be painted on.
    bool PrintPages(QPagedPaintDevice* device, CPrintInfo* info, const std::vector<int>& pages);
    static std::vector<int> AllPages(const CPrintInfo& info);
    // The pages a print dialog chose, each copy the printer does not make itself included.
    static std::vector<int> ChosenPages(const QPrinter& printer, const CPrintInfo& info);
    // A built-in PDF printer's file gets its document information; false (and the error set)
    // when that fails.
    bool FinishPdf(const CReportPrinter::PdfInformation& pdf);

    int m_pageCount;
    int m_printing;
    unsigned int m_reportType[MaxPages];
    int m_annotations[MaxPages];
    int m_annotationTexts[MaxPages];
    unsigned int m_notesKind[MaxPages];
    unsigned int m_fontKind;
    const short* m_ecg[Slots];
    int m_ecgCounts[Slots];
    int m_ecgLeadCount;
    std::vector<RT_ANNOTATION> m_ecgAnnotations;
    const short* m_beats[Slots];
    int m_beatCounts[Slots];
    int m_beatLeadCount;
    std::vector<RT_ANNOTATION> m_singleBeatAnnotations;
    std::vector<RT_ANNOTATION> m_superimposedAnnotations;
    int m_sampleRate;
    int m_resolution;
    int m_stripLeads[Slots];
    int m_longLead[MaxPages];
    int m_singleLead;
    int m_columnStart[4][MaxPages];
    QString m_data[20];
    int m_cardiacKind = 0;
    float m_globalRR;
    QString m_interpretation;
    QString m_qtcAnalysis;
    QString m_reportName;
    QString m_title;
    unsigned int m_headerBitmapResource = 0;
    QString m_headerBitmapFile;
    int m_headerBitmapShown;
    int m_headerBitmapFromResource;
    int m_headerBitmapStretched;
    QString m_pageText;
    QString m_footerLeft;
    int m_coarseGrid;
    int m_fineGrid;
    QRect m_pageRect;
    QRect m_frameRect;
    QRect m_bodyRect;
    QRect m_headerRect;
    QRect m_footerRect;
    float m_dotsPerMm;
    std::unique_ptr<Pens> m_pens;
    std::unique_ptr<Fonts> m_fonts;
    QString m_twoColumnText;
    int m_automaticMeasurements;
    QString m_applicationName;
    QString m_lastError;
    QString m_outputPdf;
    unsigned int m_pdfPrinterKind = 0;
    QString m_pdfPrinterName;
    int m_printerSwitched = 0;
    QString m_savedPrinter;
    bool m_hasSavedPrinter = false;
    std::vector<CUSTOM_NOTES> m_categories;
    std::vector<CUSTOM_NOTES> m_fields;
};

} // namespace ZEVO::Graphics
