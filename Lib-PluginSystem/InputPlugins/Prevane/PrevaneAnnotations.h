#pragma once

#include "core/CXmlDomNode.h"
#include "ecgmodel/CECGAnnotationSet.h"

// The annotations of a MUSE file. The ECG's set gets the measurement container, the
// interpretation statements, the extra questions and the calipers; the median's set its heart
// rate and fiducial points. document is the document node, root the RestingECG element.
namespace ZEVO::Prevane {

void AddRhythmMeasurements(const Core::CXmlDomNode& document, CECGAnnotationSet& set);
void AddInterpretation(const Core::CXmlDomNode& root, CECGAnnotationSet& set);
void AddExtraQuestions(const Core::CXmlDomNode& root, CECGAnnotationSet& set);
void AddCalipers(const Core::CXmlDomNode& root, CECGAnnotationSet& set);
void AddMedianHeartRate(const Core::CXmlDomNode& document, CECGAnnotationSet& set);
void AddMedianMarkers(const Core::CXmlDomNode& document, CECGAnnotationSet& set);

} // namespace ZEVO::Prevane
