#include "controls/CDisplayOpening.h"

#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <mutex>
#include <utility>
#include <vector>

namespace ZEVO::Controls {

namespace {

// A message Qt gave while the display was being opened, kept with what its context pointed to.
struct HeldMessage
{
    QtMsgType type;
    std::string file;
    int line;
    std::string function;
    std::string category;
    QString text;
};

std::mutex OpeningLock;
QtMessageHandler PreviousHandler = nullptr;
std::function<int(const std::string&)> WithoutDisplay;
std::vector<HeldMessage> Held;

// The first line of the first message of Qt's platform layer, which names what failed ("could
// not connect to display :1"); else the first line of the fatal message.
std::string ReasonOf(const QString& fatal)
{
    QString reason = fatal;
    for (const HeldMessage& message : Held)
        if (message.category.rfind("qt.qpa", 0) == 0 && !message.text.trimmed().isEmpty()) {
            reason = message.text;
            break;
        }
    return reason.section(QLatin1Char('\n'), 0, 0).trimmed().toStdString();
}

void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    std::unique_lock<std::mutex> lock(OpeningLock);
    if (type != QtFatalMsg) {
        Held.push_back({type, context.file != nullptr ? context.file : "", context.line,
                        context.function != nullptr ? context.function : "",
                        context.category != nullptr ? context.category : "", text});
        return;
    }
    // Qt aborts once this returns: the process ends here, with the answer's exit code. The answer
    // runs unlocked, so that a message it gives is held like any other.
    const std::string reason = ReasonOf(text);
    const std::function<int(const std::string&)> withoutDisplay = WithoutDisplay;
    lock.unlock();
    int code = 1;
    try {
        if (withoutDisplay)
            code = withoutDisplay(reason);
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
    } catch (...) {
    }
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(code);
}

} // namespace

CDisplayOpening::CDisplayOpening(std::function<int(const std::string& reason)> withoutDisplay)
{
    const std::lock_guard<std::mutex> lock(OpeningLock);
    WithoutDisplay = std::move(withoutDisplay);
    Held.clear();
    PreviousHandler = qInstallMessageHandler(HoldMessage);
}

CDisplayOpening::~CDisplayOpening()
{
    std::vector<HeldMessage> held;
    QtMessageHandler previous = nullptr;
    {
        const std::lock_guard<std::mutex> lock(OpeningLock);
        qInstallMessageHandler(PreviousHandler);
        previous = PreviousHandler;
        held = std::exchange(Held, {});
        WithoutDisplay = nullptr;
    }
    for (const HeldMessage& message : held) {
        const QMessageLogContext context(message.file.empty() ? nullptr : message.file.c_str(), message.line,
                                         message.function.empty() ? nullptr : message.function.c_str(),
                                         message.category.empty() ? nullptr : message.category.c_str());
        if (previous != nullptr)
            previous(message.type, context, message.text);
    }
}

} // namespace ZEVO::Controls
