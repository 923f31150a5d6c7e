#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

class CAnnotatedECG;

namespace ZEVO {
class CECG;
class CECGAnnotation;
class CECGAnnotationSet;
class CECGDocument;
class CMedianECG;
} // namespace ZEVO

namespace ZEVO::Fenwary {

// The level of a study-tree row. The values are those the tree has always used (site came last).
enum RowKind : int {
    Placeholder = 0,
    Root = 1,
    Trial = 2,
    Subject = 3,
    Visit = 4,
    TimeSession = 5,
    DerivedSeries = 6,
    AnnotationSetRow = 7,
    AnnotationRow = 8,
    Site = 9,
};

// What one study-tree row stands for: its kind, the documents grouped under it and, for the rows
// of one recording, the series, derived series, annotation set and annotation of the document.
// Indices are full integers (-1: none) and documents are kept as pointers, so a file with many
// series or sets gets one distinct row for each. The documents belong to the document pool.
class ItemStruct
{
public:
    static constexpr int None = -1;

    // Kinds 2, 3, 4, 9 keep the document; 5 also the series index; 6 the series and derived
    // indices; 7 the series and set indices and the derived index when given; 8 as 7 plus the
    // annotation. Kinds 0 and 1 keep nothing.
    explicit ItemStruct(int kind, ZEVO::CECGDocument* document = nullptr, int seriesIndex = None,
                        int annotationSetIndex = None, int derivedIndex = None,
                        ZEVO::CECGAnnotation* annotation = nullptr);
    ItemStruct(const ItemStruct&) = default;
    ItemStruct& operator=(const ItemStruct&) = default;
    virtual ~ItemStruct();

    int GetKind() const { return m_kind; }
    int GetSeriesIndex() const { return m_seriesIndex; }
    int GetDerivedIndex() const { return m_derivedIndex; }
    int GetAnnotationSetIndex() const { return m_annotationSetIndex; }
    void SetDerivedIndex(int index) { m_derivedIndex = index; }

    // Kinds 2, 3, 4, 9: every document of the row; 5 to 8: one; 0 and 1: none.
    std::size_t GetDocumentsNum() const;
    // Null past the end.
    ZEVO::CECGDocument* GetDocument(std::size_t i = 0) const;
    const std::vector<ZEVO::CECGDocument*>& GetDocuments() const { return m_documents; }
    // Appends, for kinds 2, 3, 4 and 9 only.
    void AddDocument(ZEVO::CECGDocument* document);
    // Takes every entry of the document away.
    void RemoveDocument(const ZEVO::CECGDocument* document);
    ZEVO::CECGAnnotation* GetAnnotation() const { return m_annotation; }

    // The document's ECG at the series index (kinds 5 to 8), loading the document's ECGs first
    // when it does not hold all it should. std::out_of_range "vector" for an index past the end;
    // LoadECGs' own errors pass. Null for other kinds.
    ZEVO::CECG* GetSeries() const;
    // True for a row of kinds 5 to 8 whose document does not hold every ECG it should: GetSeries
    // loads the document first.
    bool NeedsLoad() const;
    // The series' median at the derived index; null when there is none or no index is set.
    ZEVO::CMedianECG* GetDerivedSeries() const;
    // The set at the set index of the derived series when a derived index is set, else of the
    // series; null when there is no such set.
    ZEVO::CECGAnnotationSet* GetAnnotationSet() const;

    // The row's text without its kind's prefix.
    std::string GetCaption() const;
    // Negative, 0 or positive as this row sorts before, with or after the row whose text
    // (without prefix) is rowText. A time session compares its start time with the time read
    // back from the text; when the text holds no time it is less.
    int Compare(const std::string& rowText) const;
    // A time session's start time in the form Compare sets against a row's time (RowTimeKey);
    // empty for a row of another kind or without a series, which is less than every row.
    std::optional<std::string> StartKey() const;

    // Same kind, indices, documents and annotation.
    bool operator==(const ItemStruct& other) const;

private:
    int m_kind;
    int m_seriesIndex = None;
    int m_derivedIndex = None;
    int m_annotationSetIndex = None;
    std::vector<ZEVO::CECGDocument*> m_documents;
    ZEVO::CECGAnnotation* m_annotation = nullptr;
};

// The time a time-session row's text shows, in the form a start time compares with: the text read
// back in the form captions write times; empty when the text holds no time.
std::string RowTimeKey(const std::string& rowText);
// A time session of start key start (ItemStruct::StartKey) against a row of time key rowKey
// (RowTimeKey): negative, 0 or positive; less when either holds no time.
int CompareTimeKeys(const std::optional<std::string>& start, const std::string& rowKey);

// The time-session caption of series i of a header: start time and duration, or the series
// identifier when the start time cannot be read.
std::string TimeSessionCaption(CAnnotatedECG& header, unsigned seriesIndex);
// "(s.mmm sec)" for a duration in microseconds.
std::string DurationText(long long microseconds);
// The caption of an annotation of ecg (times in seconds, amplitudes in uV of the annotation's
// lead). Throws std::out_of_range "Requested lead is not available" when the times need a lead
// and the ECG has none.
std::string AnnotationCaption(const ZEVO::CECGAnnotation& annotation, const ZEVO::CECG& ecg);

} // namespace ZEVO::Fenwary
