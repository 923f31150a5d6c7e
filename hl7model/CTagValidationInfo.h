#pragma once

#include <string>

// One element as the reader met it, handed to a CTagValidator.
class CTagValidationInfo
{
public:
    CTagValidationInfo() = default;
    CTagValidationInfo(const CTagValidationInfo&) = default;
    CTagValidationInfo& operator=(const CTagValidationInfo&) = default;
    virtual ~CTagValidationInfo() = default;

    // Back to the state of a new record.
    void empty();

    static constexpr int UnknownLine = -9;

    int startLine = UnknownLine;
    int endLine = UnknownLine;
    // The start tag with its attributes, the character data, then the end tag, or " />"
    // when the element had no character data.
    std::string text;
    bool hasContent = false;
};
