#pragma once

#include "graphics/dialogs/CPropertyPage.h"
#include "hl7model/CCodeSystemCollection.h"

#include <string>

class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QTreeWidget;

// A page listing the code systems of one store; choosing one shows its name, OID, description
// and codes. It only reads the store; a store that cannot be read leaves the reason in the
// description field.
class CDlgCodeSystem : public ZEVO::Graphics::CPropertyPage
{
public:
    // Store kinds.
    static constexpr int BinaryStore = 0;
    static constexpr int CustomerXml = 1;

    CDlgCodeSystem(const char* storePath, int storeKind, QWidget* parent = nullptr);
    ~CDlgCodeSystem() override;

    // Reads the store and lists its code systems.
    void OnInitDialog();
    // Shows the code system chosen in the list.
    void OnSelChange();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Moves the texts into the edit fields.
    void UpdateData();

    std::string m_storePath;
    int m_storeKind;
    ZEVO::VocabularyManagement::CCodeSystemCollection m_collection;
    QListWidget* m_list = nullptr;
    QTreeWidget* m_codes = nullptr;
    QLineEdit* m_nameEdit = nullptr;
    QLineEdit* m_oidEdit = nullptr;
    QPlainTextEdit* m_descriptionEdit = nullptr;
    QString m_name;
    QString m_oid;
    QString m_description;
};
