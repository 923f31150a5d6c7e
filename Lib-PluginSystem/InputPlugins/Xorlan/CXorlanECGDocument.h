#pragma once

#include "ecgmodel/CECGDocumentBase.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ZEVO::Xorlan {

// What the full pass reads of the digitisation besides the leads: the digitiser's settings, the
// traces it followed on the scanned image and the file names it recorded. Kept for the reader;
// nothing else in the suite reads it. The file names are texts only, never opened.
class CXorlanECGDocument : public virtual CECGDocumentBase
{
public:
    ~CXorlanECGDocument() override = default;

    std::string m_fileName = "FileName"; // FILE_NAME as written in the file
    std::string m_inputFileName;         // the scanned image
    std::string m_user;
    std::string m_digitizationStart;     // as written
    std::string m_digitizationEnd;
    float m_speed = 25;                  // mm/s of the paper record
    float m_gain = 10;                   // mm/mV of the paper record
    std::int32_t m_newWidth = 0;         // pixels
    std::int32_t m_newHeight = 0;
    double m_contrast = 0;
    double m_brightness = 0;
    float m_angle = 0;                   // degrees
    bool m_flipHorizontal = false;
    bool m_flipVertical = false;
    std::int32_t m_dpi = 300;            // scan resolution, dots per inch
    float m_gridLength = 5;
    std::int32_t m_gridMode = 0;
    std::int32_t m_gridRange = 0;
    std::int32_t m_synchronizationStart = 0;
    std::int32_t m_synchronizationStop = 0;
    std::int32_t m_limbDerivationMode = 0;
    // Digitised trace positions in pixels, one vector per lead I .. V6.
    std::array<std::vector<std::int16_t>, 12> m_xTraces;
    std::array<std::vector<std::int16_t>, 12> m_yTraces;
    // What the header pass read of each CHANNEL: its name, offset and duration in ms and its rate,
    // in file order (the recording's shape, CECGDocument::m_recordingShape).
    std::string m_channelShape;
};

} // namespace ZEVO::Xorlan
