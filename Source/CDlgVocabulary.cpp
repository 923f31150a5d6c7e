/*
 * Shows the value sets of one store on a property page. Construction builds the widgets, connects
 * the list and loads the store; each change of the current row then moves the chosen set's strings
 * into the text members, and UpdateData copies these to the fields. A load failure uses the
 * description member for its reason and leaves the list unfilled.
 */
#include "Source/CDlgVocabulary.h"

#include "Source/CodeList.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTreeWidget>

#include <exception>

CDlgVocabulary::CDlgVocabulary(const char* storePath, QWidget* parent)
    : CPropertyPage(QString(), parent)
    , m_storePath(storePath != nullptr ? storePath : "")
{
    setObjectName("IDD_PROPPAGE_VOCABULARY");
    m_list = Suite::CodeList::NewEntryList();
    QGridLayout* fields =
        Suite::CodeList::LayOutPage(this, "Available HL7 Vocabularies", "Selected Vocabulary", m_list);
    m_nameEdit = Suite::CodeList::NewField("ctl1022");
    m_codeSystemNameEdit = Suite::CodeList::NewField("ctl1025");
    m_codeSystemOidEdit = Suite::CodeList::NewField("ctl1024");
    m_completeEdit = Suite::CodeList::NewField("ctl1026");
    m_descriptionEdit = Suite::CodeList::NewDescriptionField();
    m_codes = Suite::CodeList::NewCodeView();
    fields->addWidget(new QLabel("Vocabulary Name:"), 0, 0);
    fields->addWidget(m_nameEdit, 0, 1, 1, 3);
    fields->addWidget(new QLabel("CodeSystem Name:"), 1, 0);
    fields->addWidget(m_codeSystemNameEdit, 1, 1);
    fields->addWidget(new QLabel("CodeSystem OID:"), 1, 2);
    fields->addWidget(m_codeSystemOidEdit, 1, 3);
    fields->addWidget(new QLabel("Is complete?"), 2, 0);
    fields->addWidget(m_completeEdit, 2, 1);
    fields->addWidget(new QLabel("Description:"), 3, 0, Qt::AlignTop);
    fields->addWidget(m_descriptionEdit, 3, 1, 1, 3);
    fields->addWidget(new QLabel("Available codes:"), 4, 0, 1, 4);
    fields->addWidget(m_codes, 5, 0, 1, 4);

    // Connected before the list is filled, so a current row set during the filling would already
    // reach OnSelChange.
    connect(m_list, &QListWidget::currentRowChanged, this, [this] { OnSelChange(); });
    OnInitDialog();
}

CDlgVocabulary::~CDlgVocabulary() = default;

void CDlgVocabulary::OnInitDialog()
{
    try {
        m_collection.Load(m_storePath.c_str());
    } catch (const std::exception& error) {
        // Only the description is replaced; on the first load the other texts are still empty, so
        // the reason stands alone.
        m_description = QString("Unable to load value Set file. Possible reason: ") + error.what();
        UpdateData();
        return;
    }
    Suite::CodeList::ListEntries(m_list, m_codes, m_collection.ValueSets);
    UpdateData();
}

void CDlgVocabulary::OnSelChange()
{
    const auto* chosen = Suite::CodeList::SelectedEntry(m_list, m_collection.ValueSets);
    if (chosen == nullptr)
        return;
    const auto& valueSet = *chosen;
    // These are the codes of the set's own partial code system; those of the included sets are not
    // added, only their names appear, in the description.
    Suite::CodeList::ShowCodes(m_codes, valueSet.partialCodeSystem.Codes);
    m_name = QString::fromStdString(valueSet.Name);
    m_codeSystemName = QString::fromStdString(valueSet.partialCodeSystem.Name);
    m_codeSystemOid = QString::fromStdString(valueSet.partialCodeSystem.OID);
    m_complete = valueSet.complete ? "Yes" : "No";
    m_description = QString::fromStdString(valueSet.description);
    // With included sets A and B the text becomes "...following vocabularies: A B ", a blank line,
    // then the set's own description. The description was taken afresh from the set just above, so
    // choosing the same set again does not pile up a second prefix.
    if (!valueSet.include.empty()) {
        QString included = "This vocabulary includes also the following vocabularies: ";
        for (const auto& other : valueSet.include)
            included += QString::fromStdString(other.Name) + " ";
        m_description = included + "\r\n\r\n" + m_description;
    }
    UpdateData();
}

// Every field is rewritten from its member, so a handler sets all the members that change before
// calling this once.
void CDlgVocabulary::UpdateData()
{
    m_nameEdit->setText(m_name);
    m_codeSystemNameEdit->setText(m_codeSystemName);
    m_codeSystemOidEdit->setText(m_codeSystemOid);
    m_completeEdit->setText(m_complete);
    // The texts keep their Windows line ends; the field shows plain line breaks.
    m_descriptionEdit->setPlainText(QString(m_description).remove(QChar('\r')));
}
