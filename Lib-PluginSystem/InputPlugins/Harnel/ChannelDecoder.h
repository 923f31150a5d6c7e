#pragma once

class CSeries;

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
void DecodeChannels(CSeries& series, CECG& ecg, const VocabularyManagement::CCodeSystemCollection& publicCodes,
                    const VocabularyManagement::CCodeSystemCollection& privateCodes);

} // namespace ZEVO::Harnel
