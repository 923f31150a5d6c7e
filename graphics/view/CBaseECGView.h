#pragma once

#include "core/CPropertyMap.h"
#include "ecgmodel/CECG.h"
#include "ecgmodel/CECGAnnotation.h"
#include "ecgmodel/CECGAnnotationSet.h"
#include "graphics/options/AnnModeOptions.h"
#include "graphics/options/CArrowOptions.h"
#include "graphics/options/CGridOptions.h"
#include "graphics/options/CPulseOptions.h"
#include "graphics/options/CSignalOptions.h"
#include "graphics/options/CViewOptions.h"
#include "graphics/view/CAnnotationOptionsMap.h"

#include <QString>
#include <QWidget>

#include <vector>

namespace ZEVO::Graphics {

// The base of the ECG views: one copy of every option record, the per-kind annotation settings,
// the leads to show and the recording shown. It draws nothing useful itself. The pages read and
// write the public members directly.
class CBaseECGView : public QWidget, public ZEVO::Core::CPropertyMap
{
public:
    explicit CBaseECGView(QWidget* parent = nullptr);
    ~CBaseECGView() override;

    void SetApplicationName(const QString& name) { ApplicationName = name; }
    void SetApplicationVersion(const QString& version) { ApplicationVersion = version; }

    // Show one annotation, an annotation set or a recording (not owned; it must outlive the
    // display). The base class only stores the recording and the rhythm flag.
    virtual void Display(ZEVO::CECGAnnotation* annotation);
    virtual void Display(ZEVO::CECGAnnotationSet* annotationSet);
    virtual void Display(ZEVO::CECG* ecg, bool rhythm);
    virtual void Clear();

    bool bRhythm = true; // false: representative beats
    CGridOptions GridOptions;
    CPulseOptions PulseOptions;
    CArrowOptions ArrowOptions;
    CSignalOptions SignalOptions;
    CViewOptions DisplayOptionsRhythm;
    CViewOptions DisplayOptionsRepBeat;
    CViewOptions DisplayOptions; // in force; starts as the rhythm layout
    QString ApplicationName;
    QString ApplicationVersion;
    CAnnModeOptions AnnOptions = DefaultAnnModeOptions();
    CAnnOptions SelectedAnnotation; // its RegionColor shades selected annotations
    std::vector<ZEVO::CLeadID> DisplayedLeads;
    ZEVO::CECG* ECG = nullptr;
    CAnnotationOptionsMap AnnotationOptions;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace ZEVO::Graphics
