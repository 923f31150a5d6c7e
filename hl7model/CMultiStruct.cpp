/*
 * Replaces recursion over nested containers with work lists, for destruction and for copying.
 */
#include "hl7model/CMultiStruct.h"

void CMultiStructBase::DestroyElements(std::vector<std::unique_ptr<CTag>>& elements)
{
    std::vector<CTag*> scan;
    std::vector<const CMultiStructBase*> containers;
    while (!elements.empty()) {
        // Owned here until the end of this pass, when its containers are already empty; three
        // elements found inside it would now wait in the list.
        std::unique_ptr<CTag> element = std::move(elements.back());
        elements.pop_back();
        // Single children nest only as deep as the schema; the containers below them are emptied
        // into the list before the element itself is destroyed.
        scan.assign(1, element.get());
        while (!scan.empty()) {
            CTag* tag = scan.back();
            scan.pop_back();
            containers.clear();
            tag->GetMultiChilds(containers);
            for (const CMultiStructBase* container : containers)
                const_cast<CMultiStructBase*>(container)->ReleaseElements(elements);
            tag->GetSingleChilds(scan);
        }
    }
}

thread_local std::vector<CMultiStructBase::CopyJob>* CMultiStructBase::t_pendingCopies = nullptr;

void CMultiStructBase::Copy(const CopyJob& job)
{
    if (t_pendingCopies) {
        t_pendingCopies->push_back(job);
        return;
    }
    std::vector<CopyJob> pending{job};
    t_pendingCopies = &pending;
    // Resets the pointer even if an assignment throws; later copies would otherwise queue into a
    // vector that is gone.
    struct Finish {
        ~Finish() { t_pendingCopies = nullptr; }
    } finish;
    while (!pending.empty()) {
        // Taken by value, since the assignment may push further jobs and reallocate the vector.
        const CopyJob next = pending.back();
        pending.pop_back();
        next.assign(next.target, next.source);
    }
}
