/*
 * Holds at most one refusal per thread, from the reader that noted it to the caller that asks
 * about the same path.
 */
#include "ecgmodel/RecognitionNotes.h"

#include <utility>

namespace ZEVO::RecognitionNotes {

namespace {

struct Refusal {
    std::string path;
    std::string reason;
};
thread_local std::optional<Refusal> t_refusal;

} // namespace

void NoteRefusal(const std::string& path, const std::string& reason)
{
    if (!t_refusal)
        t_refusal = Refusal{path, reason};
}

std::optional<std::string> TakeRefusal(const std::string& path)
{
    std::optional<Refusal> refusal = std::move(t_refusal);
    // A moved-from optional still counts as filled, so without the reset NoteRefusal would ignore
    // the next reason.
    t_refusal.reset();
    if (refusal && refusal->path == path)
        return refusal->reason;
    return std::nullopt;
}

void ClearRefusals()
{
    t_refusal.reset();
}

} // namespace ZEVO::RecognitionNotes
