/*
 * Fills a property page from one store of code systems. The constructor builds the widgets,
 * connects the list and then reads the store; after that a change of the current row copies the
 * chosen entry's strings into the text members. UpdateData writes those members to the fields, and
 * a load error takes the same path, as the description.
 */
#include "Source/CDlgCodeSystem.h"

#include "Source/CodeList.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTreeWidget>

#include <exception>

CDlgCodeSystem::CDlgCodeSystem(const char* storePath, int storeKind, QWidget* parent)
    : CPropertyPage(QString(), parent)
    , m_storePath(storePath != nullptr ? storePath : "")
    , m_storeKind(storeKind)
{
    setObjectName("IDD_PROPPAGE_CODESYSTEM");
    m_list = Suite::CodeList::NewEntryList();
    QGridLayout* fields = Suite::CodeList::LayOutPage(this, "Available CodeSystems", "Selected CodeSystem", m_list);
    m_nameEdit = Suite::CodeList::NewField("ctl1022");
    m_oidEdit = Suite::CodeList::NewField("ctl1024");
    m_descriptionEdit = Suite::CodeList::NewDescriptionField();
    m_codes = Suite::CodeList::NewCodeView();
    fields->addWidget(new QLabel("Name:"), 0, 0);
    fields->addWidget(m_nameEdit, 0, 1);
    fields->addWidget(new QLabel("OID:"), 1, 0);
    fields->addWidget(m_oidEdit, 1, 1);
    fields->addWidget(new QLabel("Description:"), 2, 0, Qt::AlignTop);
    fields->addWidget(m_descriptionEdit, 2, 1);
    fields->addWidget(new QLabel("Available codes:"), 3, 0, 1, 2);
    fields->addWidget(m_codes, 4, 0, 1, 2);

    connect(m_list, &QListWidget::currentRowChanged, this, [this] { OnSelChange(); });
    // Comes last because it writes to the list, the code view and the fields created above.
    OnInitDialog();
}

CDlgCodeSystem::~CDlgCodeSystem() = default;

void CDlgCodeSystem::OnInitDialog()
{
    try {
        // A kind other than these two reads nothing and raises no error; the list is then filled
        // from the collection as it stands.
        if (m_storeKind == BinaryStore)
            m_collection.Load(m_storePath.c_str());
        else if (m_storeKind == CustomerXml)
            m_collection.LoadXML(m_storePath.c_str());
    } catch (const std::exception& error) {
        // The reason takes the description's place, and the early return leaves the list unfilled.
        m_description = QString("Unable to load codeSystems file. Possible reason: ") + error.what();
        UpdateData();
        return;
    }
    Suite::CodeList::ListEntries(m_list, m_codes, m_collection.CodeSystems);
    UpdateData();
}

void CDlgCodeSystem::OnSelChange()
{
    const auto* chosen = Suite::CodeList::SelectedEntry(m_list, m_collection.CodeSystems);
    // Without a chosen entry the page keeps the texts and codes it last showed.
    if (chosen == nullptr)
        return;
    const auto& codeSystem = *chosen;
    Suite::CodeList::ShowCodes(m_codes, codeSystem.Codes);
    m_name = QString::fromStdString(codeSystem.Name);
    m_oid = QString::fromStdString(codeSystem.OID);
    m_description = QString::fromStdString(codeSystem.description);
    UpdateData();
}

void CDlgCodeSystem::showEvent(QShowEvent* event)
{
    CPropertyPage::showEvent(event);
    UpdateData();
}

// Copies one way only, from the members to the fields, so a text must be in its member before the
// call.
void CDlgCodeSystem::UpdateData()
{
    m_nameEdit->setText(m_name);
    m_oidEdit->setText(m_oid);
    // The texts keep their Windows line ends; the field shows plain line breaks.
    m_descriptionEdit->setPlainText(QString(m_description).remove(QChar('\r')));
}
