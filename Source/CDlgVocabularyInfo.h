#pragma once

#include "graphics/dialogs/CPropertyPage.h"

class QLineEdit;
class QPlainTextEdit;

// A page that explains codes and code systems (kind 0) or HL7 vocabularies (kind 1).
class CDlgVocabularyInfo : public ZEVO::Graphics::CPropertyPage
{
public:
    static constexpr int CodeSystems = 0;
    static constexpr int Vocabularies = 1;

    explicit CDlgVocabularyInfo(int textKind, QWidget* parent = nullptr);
    ~CDlgVocabularyInfo() override;

    // The text of the kind, with Windows line ends; empty for an unknown kind.
    static QString Text(int textKind);

private:
    int m_textKind;
    QPlainTextEdit* m_text = nullptr;
    // Takes the focus so that the text shows no caret; never visible.
    QLineEdit* m_focus = nullptr;
};
