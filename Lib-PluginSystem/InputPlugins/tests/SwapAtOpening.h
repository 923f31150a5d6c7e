#pragma once

#include <string>

namespace ZEVO::Testing {

// While one exists, the openings of the file at path (by that very name, through the C library's
// open and fopen families, whoever in the test program opens it, the loaded plugins included) are
// counted, and right before the opening numbered swapAt (from 1) the file at replacement is moved
// to path, as another program's mv would: the opening finds the other file. 0 only counts.
class CSwapAtOpening
{
public:
    CSwapAtOpening(const std::string& path, const std::string& replacement, unsigned swapAt);
    ~CSwapAtOpening();
    CSwapAtOpening(const CSwapAtOpening&) = delete;
    CSwapAtOpening& operator=(const CSwapAtOpening&) = delete;

    // The openings so far, the one the swap came before included.
    unsigned Openings() const;
    // Whether the replacement took the file's place.
    bool Swapped() const;
};

} // namespace ZEVO::Testing
