#pragma once

#include "Lib-PluginSystem/InputPlugins/Harnel/HarnelDecoding.h"
#include "hl7model/CTagTextSink.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class CAnnotatedECG;
class CSeries;
class CTag;
class CTagSubtreeStore;

namespace ZEVO {
class CECG;
}

namespace ZEVO::VocabularyManagement {
class CCodeSystemCollection;
}

namespace ZEVO::Harnel {

// Decodes one HL7 series into an ECG: its leads (time axis, rate, scale, resolution, start
// offset and samples), its annotation sets and each derived series as a median beat with its
// RR interval. The waveform digits are removed from the series afterwards, so a loaded document
// does not keep them twice. Raises std::runtime_error with the reader's text for a time axis that
// cannot be decoded, and a conversion error for a scale, origin or relative head that is not a
// number. Warnings go to the plugin logger under ".\Channels".
// passTables: the annotation passes' tables built from the same vocabularies (null: built per set).
// annotations: where the read recorded the annotations of the series' sets (null: in the sets).
class CDigitsSink;
class AnnotationPassTables;
void DecodeChannels(CSeries& series, CECG& ecg, const VocabularyManagement::CCodeSystemCollection& publicCodes,
                    const VocabularyManagement::CCodeSystemCollection& privateCodes, CDigitsSink* digits = nullptr,
                    const AnnotationPassTables* passTables = nullptr, CTagSubtreeStore* annotations = nullptr);

// Decodes the digits of every lead sequence while the file is read, as the text arrives, so that
// neither the tree nor the reader ever holds a lead's text: DecodeChannels then takes the samples
// of each sequence from here. Digits that come before their scale are left to the tree's text and
// decoded by DecodeChannels as before.
class CDigitsSink final : public CTagTextSink
{
public:
    // sourceBytes: the size of the file read (0: unknown); document: the tree being read (null:
    // not known). Each lead's samples are written into room for the count its series declares
    // (its time span over its sampling increment) where the rest of the file can hold that many
    // and the lead before it did not fall short of the same count, or else the count of the lead
    // before it; the room doubles when the samples pass it, never past what the rest of the file
    // could hold, and what a lead leaves unused is given back when it ends.
    explicit CDigitsSink(std::uint64_t sourceBytes = 0, const CAnnotatedECG* document = nullptr)
        : m_sourceBytes(sourceBytes), m_document(document)
    {
    }

    bool Take(CTag& tag, CTag* parent) override;
    void Characters(const char16_t* chars, std::size_t length) override;
    // The digits of a sampled list come straight from the file's bytes where they can.
    std::string_view ElementName() const override;
    void Characters(const char* chars, std::size_t length) override;
    void Break() override;
    void End(CTag& tag) override;

    // The decoded digits of a sequence's digits tag, or null when they were not decoded here.
    struct Decoded
    {
        std::unique_ptr<CDigitsDecoder> decoder;
        double factor = 1.0;
        std::vector<std::string> badPieces; // the first few, named in warnings
        std::size_t badCount = 0;
    };
    Decoded* Find(const CTag* digits);

private:
    std::unordered_map<const CTag*, Decoded> m_decoded;
    Decoded* m_current = nullptr;
    std::uint64_t m_sourceBytes;
    const CAnnotatedECG* m_document;
    // Samples of the last lead of a rhythm series finished and the count its series declared
    // (0: none), whether the lead under way is one and the count declared for it.
    std::size_t m_lastRhythmSamples = 0;
    std::size_t m_lastDeclared = 0;
    bool m_currentIsRhythm = false;
    std::size_t m_currentDeclared = 0;
    // Characters handed to this sink so far: the file holds at least as many bytes before the
    // element under way.
    std::uint64_t m_charsSeen = 0;
};

} // namespace ZEVO::Harnel
