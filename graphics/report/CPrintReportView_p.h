/*
 * Defines the pen and font sets that CPrintReportView declares as nested types; both hold plain Qt
 * values, so a set copies member by member.
 */
#pragma once

#include "graphics/report/CPrintReportView.h"
#include "graphics/report/ReportText.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPen>

namespace ZEVO::Graphics {

struct CPrintReportView::Pens
{
    QPen frame;
    QPen heavy;
    QPen marker;
    QPen coarseGrid;
    QPen fineGrid;
};

struct CPrintReportView::Fonts
{
    QFont title;
    QFont footer;
    QFont label;
    QFont annotation;
    QFont box;
    QFont boxTitle;
};


} // namespace ZEVO::Graphics
