#pragma once

#include "graphics/drawing/PaintHelpers.h"
#include "graphics/view/CExternalView.h"
#include "graphics/view/CInternalView.h"
#include "graphics/view/ViewLayout.h"
#include "pages/Frame/tests/ViewPageFixture.h"

#include <QImage>
#include <QScrollBar>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

// Whether a view draws every lead it holds: recordings of a few leads as the HL7 reader reads
// them, and the trace pixels each lead leaves in its own row of a picture of the view.
namespace ZEVO::Pages::Testing {

// A synthetic recording (rhythm and representative beat) that holds only the given leads, named as
// the file names them after "MDC_ECG_LEAD_" ("II", "V1").
inline std::string WriteRecordingOfLeads(const fs::path& folder, const std::string& name,
                                         const std::vector<std::string>& leads,
                                         const ZEVO::Tools::SynthOptions& options = {})
{
    const std::string path = WriteRecording(folder, name, options);
    std::string xml;
    {
        std::ifstream in(path);
        xml.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::string start = "<component><sequence><code code=\"MDC_ECG_LEAD_";
    const std::string end = "</sequence></component>\n";
    for (std::size_t at = xml.find(start); at != std::string::npos; at = xml.find(start, at)) {
        const std::size_t codeEnd = xml.find('"', at + start.size());
        const std::string lead = xml.substr(at + start.size(), codeEnd - (at + start.size()));
        const std::size_t last = xml.find(end, at);
        if (codeEnd == std::string::npos || last == std::string::npos)
            break;
        if (std::find(leads.begin(), leads.end(), lead) != leads.end())
            at = last + end.size();
        else
            xml.erase(at, last + end.size() - at);
    }
    std::ofstream(path, std::ios::trunc) << xml;
    return path;
}

// The leads of each lead count the tests use: a Holter's one and three, the eight a 12-lead
// recording stores, all twelve.
inline std::vector<std::string> LeadNames(int count)
{
    switch (count) {
    case 1:
        return {"II"};
    case 2:
        return {"I", "II"};
    case 3:
        return {"I", "II", "III"};
    case 8:
        return {"I", "II", "V1", "V2", "V3", "V4", "V5", "V6"};
    default:
        return {"I", "II", "III", "AVR", "AVL", "AVF", "V1", "V2", "V3", "V4", "V5", "V6"};
    }
}

// The labels of the view's displayed leads, in their order.
inline std::vector<std::string> DisplayedLabels(const ZEVO::Graphics::CExternalView& view)
{
    std::vector<std::string> labels;
    for (const ZEVO::CLeadID& lead : view.DisplayedLeads)
        labels.push_back(lead.m_label);
    return labels;
}

// The labels of the leads the view's shown columns hold, column by column.
inline std::vector<std::string> LeadsInColumns(const ZEVO::Graphics::CExternalView& view)
{
    std::vector<std::string> labels;
    for (int kind = ZEVO::Graphics::COLUMN_1; kind <= ZEVO::Graphics::ColumnCount(view.DisplayOptions); ++kind)
        for (const ZEVO::CLeadID& lead : view.Panel(kind)->Leads)
            labels.push_back(lead.m_label);
    return labels;
}

// A signal colour (0x00BBGGRR) that nothing else on the pages wears: no grid, pulse, text,
// annotation or superimposed lead's colour. With it, the first lead of a superimposed band
// cannot be mistaken for the black calibration pulse or the beats' RR text.
constexpr std::uint32_t OwnSignalColour = 0x00A000;

// The bands the view's shown columns give their leads, in the panels' pixels, with each lead's name.
struct ShownBand {
    std::string name; // "column 1 lead II"
    const ZEVO::Graphics::CInternalView* panel = nullptr;
    std::size_t lead = 0; // in the panel's Leads
    QRect band;
    int indexInBand = 0;
};
inline std::vector<ShownBand> ShownBands(const ZEVO::Graphics::CExternalView& view)
{
    using namespace ZEVO::Graphics;
    std::vector<ShownBand> shown;
    for (int kind = COLUMN_1; kind <= ColumnCount(view.DisplayOptions); ++kind) {
        const CInternalView* panel = view.Panel(kind);
        const auto* vertical = view.findChild<QScrollBar*>(QString::number(32786 + 2 * kind));
        const QRect content = QRect(QPoint(0, 0), view.ContentSize).translated(0, vertical ? -vertical->value() : 0);
        const auto bands = LeadBands(view.DisplayOptions, panel->height(), content, panel->Leads.size());
        for (std::size_t u = 0; u < panel->Leads.size(); ++u)
            shown.push_back({"column " + std::to_string(kind) + " lead " + panel->Leads[u].m_label, panel, u,
                             bands[u].band, bands[u].indexInBand});
    }
    return shown;
}

// Where each lead of the shown columns leaves its trace in picture (a picture of the view whose
// top-left corner lies at origin): the pixels of its colour inside its band, less every label of
// the column, in the view's coordinates.
struct LeadTrace {
    std::string name; // "column 1 lead II"
    QColor colour;
    int bandHeight = 0;
    int wanted = 0; // pixel columns the trace is to cover
    std::vector<QPoint> pixels;
};

// A lead's trace is to cover at least a quarter of the pixel columns its samples reach in the
// panel (its label hides the start of a short beat), or a tenth where leads are superimposed
// (the later leads of a band cover the earlier ones where they run together).
inline std::vector<LeadTrace> LeadTraces(const ZEVO::Graphics::CExternalView& view, const QImage& picture, QPoint origin)
{
    using namespace ZEVO::Graphics;
    std::vector<LeadTrace> traces;
    for (const ShownBand& shown : ShownBands(view)) {
        const CInternalView* panel = shown.panel;
        const QPoint corner = panel->mapTo(&view, QPoint(0, 0));
        LeadTrace trace;
        trace.name = shown.name;
        trace.colour = ToQColor(view.DisplayOptions.Superimposed
                                    ? SuperimposedLeadColour(shown.indexInBand, view.SignalOptions.rgbColor)
                                    : view.SignalOptions.rgbColor);
        trace.bandHeight = shown.band.height();
        const ZEVO::CDataChannel<short>* channel = view.ECG ? view.ECG->FindChannel(panel->Leads[shown.lead]) : nullptr;
        const double reach = channel ? panel->PSratio(channel) * (channel->m_startOffset + static_cast<double>(channel->m_samples.size())) : 0.0;
        trace.wanted = std::max(1, static_cast<int>(std::min<double>(panel->width(), reach)) /
                                       (view.DisplayOptions.Superimposed ? 10 : 4));
        const QRect band = shown.band.intersected(QRect(QPoint(0, 0), panel->size()));
        for (int y = band.top(); y <= band.bottom(); ++y)
            for (int x = band.left(); x <= band.right(); ++x) {
                const QPoint at = corner + QPoint(x, y);
                if (!picture.rect().contains(at + origin) || QColor(picture.pixel(at + origin)).rgb() != trace.colour.rgb())
                    continue;
                const auto& labels = panel->LabelAreas();
                if (std::none_of(labels.begin(), labels.end(), [&](const QRect& label) { return label.contains(x, y); }))
                    trace.pixels.push_back(at);
            }
        traces.push_back(std::move(trace));
    }
    return traces;
}

// The leads whose traces cover too few pixel columns, one line each; empty when every lead shows.
// kept, when given, keeps only the pixels it accepts.
inline std::vector<std::string> TooLittleTrace(const std::vector<LeadTrace>& traces,
                                               const std::function<bool(const LeadTrace&, QPoint)>& kept = {})
{
    std::vector<std::string> missing;
    for (const LeadTrace& trace : traces) {
        std::set<int> columns;
        for (const QPoint& pixel : trace.pixels)
            if (!kept || kept(trace, pixel))
                columns.insert(pixel.x());
        if (static_cast<int>(columns.size()) < trace.wanted)
            missing.push_back(trace.name + ": trace in " + std::to_string(columns.size()) + " of " +
                              std::to_string(trace.wanted) + " pixel columns of a band " +
                              std::to_string(trace.bandHeight) + " high");
    }
    return missing;
}

// Every lead of every shown column whose row in the view's picture holds too little of its trace.
inline std::vector<std::string> LeadsWithoutTrace(const ZEVO::Graphics::CExternalView& view, const QImage& picture)
{
    return TooLittleTrace(LeadTraces(view, picture, QPoint(0, 0)));
}

// The same for a printed copy of the view's picture (its top-left corner at origin), whose
// compression shifts colours: a lead's trace counts where the screen shows it and the print shows
// a colour nearer the lead's than paper white.
inline std::vector<std::string> LeadsWithoutPrintedTrace(const ZEVO::Graphics::CExternalView& view, const QImage& screen,
                                                         const QImage& printed, QPoint origin)
{
    const auto distance = [](QColor a, QColor b) {
        const int r = a.red() - b.red(), g = a.green() - b.green(), bl = a.blue() - b.blue();
        return r * r + g * g + bl * bl;
    };
    return TooLittleTrace(LeadTraces(view, screen, QPoint(0, 0)), [&](const LeadTrace& trace, QPoint pixel) {
        const QPoint at = pixel + origin;
        if (!printed.rect().contains(at))
            return false;
        const QColor seen(printed.pixel(at));
        return distance(seen, trace.colour) < distance(seen, Qt::white);
    });
}

// The height of the lowest band a lead of the view's shown columns has; 0 when none has one.
inline int LowestBand(const ZEVO::Graphics::CExternalView& view)
{
    int lowest = 0;
    for (const ShownBand& shown : ShownBands(view))
        lowest = lowest == 0 ? shown.band.height() : std::min(lowest, shown.band.height());
    return lowest;
}

// The leads of the shown columns whose band is not twelveLeadBand pixels high (the row of a
// twelve-lead recording in the same layout: lower is cramped, higher leaves its label a row away
// from its trace and off the other columns' rows), or with a label of the last full paint above or
// below their own band, one line each; empty when every lead has its row of the one grid. (A band
// is as wide as the recording, which a label may pass.)
inline std::vector<std::string> CrampedLeads(const ZEVO::Graphics::CExternalView& view, int twelveLeadBand)
{
    std::vector<std::string> cramped;
    for (const ShownBand& shown : ShownBands(view)) {
        if (shown.band.height() != twelveLeadBand)
            cramped.push_back(shown.name + ": a band " + std::to_string(shown.band.height()) + " high, a twelve-lead recording's " +
                              std::to_string(twelveLeadBand));
        const auto& areas = shown.panel->LabelAreas();
        const auto& owners = shown.panel->LabelLeads();
        for (std::size_t k = 0; k < areas.size() && k < owners.size(); ++k)
            if (owners[k] == shown.lead && (areas[k].top() < shown.band.top() || areas[k].bottom() > shown.band.bottom()))
                cramped.push_back(shown.name + ": a label at y " + std::to_string(areas[k].top()) + " to " +
                                  std::to_string(areas[k].bottom()) + " outside its band, y " +
                                  std::to_string(shown.band.top()) + " to " + std::to_string(shown.band.bottom()));
    }
    return cramped;
}

} // namespace ZEVO::Pages::Testing
