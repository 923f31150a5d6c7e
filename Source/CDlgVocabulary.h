#pragma once

#include "graphics/dialogs/CPropertyPage.h"
#include "hl7model/CValueSetCollection.h"

#include <string>

class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QTreeWidget;

// A page listing the HL7 vocabularies (value sets) of one store; choosing one shows its code
// system, whether it is complete, its description (naming the vocabularies it includes) and its
// codes. A store that cannot be read leaves the reason in the description field.
class CDlgVocabulary : public ZEVO::Graphics::CPropertyPage
{
public:
    explicit CDlgVocabulary(const char* storePath, QWidget* parent = nullptr);
    ~CDlgVocabulary() override;

    void OnInitDialog();
    void OnSelChange();

private:
    void UpdateData();

    std::string m_storePath;
    ZEVO::VocabularyManagement::CValueSetCollection m_collection;
    QListWidget* m_list = nullptr;
    QTreeWidget* m_codes = nullptr;
    QLineEdit* m_nameEdit = nullptr;
    QLineEdit* m_codeSystemNameEdit = nullptr;
    QLineEdit* m_codeSystemOidEdit = nullptr;
    QLineEdit* m_completeEdit = nullptr;
    QPlainTextEdit* m_descriptionEdit = nullptr;
    QString m_name;
    QString m_codeSystemName;
    QString m_codeSystemOid;
    QString m_complete;
    QString m_description;
};
