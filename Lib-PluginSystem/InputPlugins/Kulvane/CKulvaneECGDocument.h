#pragma once

#include "ecgmodel/CECGDocument.h"

#include <cstdint>
#include <string>

class CAnnotatedECG;

namespace ZEVO {
class CMedianECG;
class CECGAnnotationSet;
}

namespace ZEVO::Kulvane {

// One container file. Built from a file it reads the head and the text blocks into the header;
// LoadECGs reads the one ECG. Every read decrypts the container anew with the password setting.
class CKulvaneECGDocument final : public CECGDocument
{
public:
    // A stub that reads nothing and expects ecgCount ECGs.
    CKulvaneECGDocument(const std::string& path, int ecgCount);
    // Throws std::runtime_error with the reader's text when the container cannot be read (no
    // password setting, wrong password, damaged or foreign archive, a head it refuses) or its
    // date is no date.
    CKulvaneECGDocument(const std::string& path, ProgressFunction progress);

    // Adds the one ECG unless it is there or none is expected; the document then expects that
    // one, whatever count a stub was made with. Throws the reader's
    // std::runtime_error, or the model's std::logic_error for a sample rate or resolution of 0.
    void LoadECGs() override;

private:
    // The reader's own lazy load, which LoadECGs runs on the file the header came from.
    void ReadECG();
};

// The text blocks that start at offset of entry (bytes that run to the end of the container's
// entry): header values into tree, the median's RR interval, interpretation statements into set;
// each target may be null (its blocks are then skipped). Blocks that run past the entry end the
// reading.
void ReadTextBlocks(const std::string& entry, std::uint64_t offset, CMedianECG* median, CAnnotatedECG* tree,
                    CECGAnnotationSet* set);

} // namespace ZEVO::Kulvane
