/*
 * Shows one of two built-in explanations in a read-only text field. The constructor does all the
 * work: it sets the font, builds the group and its text field, and fills the field with what Text
 * returns for the page's kind. Nothing is loaded, and the text does not change afterwards.
 */
#include "Source/CDlgVocabularyInfo.h"

#include "graphics/dialogs/DialogUnits.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

CDlgVocabularyInfo::CDlgVocabularyInfo(int textKind, QWidget* parent)
    : CPropertyPage(QString(), parent)
    , m_textKind(textKind)
{
    setObjectName("IDD_PROPPAGE_VOCABULARY_INFO");
    // Must come before the units are made: they are computed from font(), so a later font change
    // would leave the minimum size below measured for the old one.
    setFont(ZEVO::Graphics::TemplateFont(10));
    const ZEVO::Graphics::DialogUnits units(font());

    auto* group = new QGroupBox("Info");
    auto* groupLayout = new QVBoxLayout(group);
    m_text = new QPlainTextEdit;
    m_text->setObjectName("ctl1036");
    m_text->setReadOnly(true);
    // Tahoma, 12 logical units high.
    QFont textFont = ZEVO::Graphics::TemplateFont(9);
    // A pixel size replaces the point size the font came with, so the 9 passed above does not
    // decide the height.
    textFont.setPixelSize(12);
    textFont.setWeight(QFont::Normal);
    m_text->setFont(textFont);
    groupLayout->addWidget(m_text);
    // Given the page as parent directly because it is put in no layout; the group and the text
    // field get theirs from the layouts.
    m_focus = new QLineEdit(this);
    m_focus->setObjectName("ctl1038");

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    // The two numbers are dialog units, turned into pixels through the page's font.
    setMinimumSize(units.Size(418, 226));

    // Text returns a fresh string, so removing the carriage returns here leaves later callers with
    // the full line ends.
    m_text->setPlainText(Text(m_textKind).remove(QChar('\r')));
    m_focus->setFocus();
    m_focus->hide();
    // Puts the cursor at the start and scrolls to it, so that a text longer than the field opens
    // at its first line.
    m_text->moveCursor(QTextCursor::Start);
    m_text->ensureCursorVisible();
}

CDlgVocabularyInfo::~CDlgVocabularyInfo() = default;

// Static and free of page state, so a text can be had without building a page. Adjacent literals
// join with nothing between them: each piece needs its own space at the end, as in "DISPLAY NAME "
// followed by "and a DESCRIPTION".
QString CDlgVocabularyInfo::Text(int textKind)
{
    if (textKind == CodeSystems)
        return "A CODE is a mnemonic (a string) with a fixed spelling and fixed meaning; optionally a DISPLAY NAME "
               "and a DESCRIPTION can be associated with the code.\r\n\r\n"
               "The meanings of codes are assigned by CODESYSTEM, which are collection of codes defined, for "
               "example, for the same purpose or by the same organization.\r\n"
               "The code system must always be identified whenever a code is used; HL7 uses object identfier "
               "(OID) to identify all code systems. Optionally, the code system can also have a textual NAME and "
               "DESCRIPTION.\r\n\r\n"
               "There are HL7-recognized code systems (PUBLIC CODE SYSTEMS) and there are local code system "
               "(PRIVATE CODE SYSTEMs and CUSTOMER SPECIFIC CODE SYSTEMs), which are own defined by the users of "
               "the HL7 formats.\r\n"
               "In particular, the private code systems are the local collection of codes redistribuited by ZEVO "
               "llc. These code systems includes ZEVO own code systems and some other ZEVO's customer code "
               "systems.\r\n"
               "The Customer-Specific code systems are your own collection of codes that you want Quorvane Suite "
               "supports. To define (or just load) your own code system see the file 'customerCodeSystems.xml' "
               "in the 'Plugin' directory of the Quorvane Suite tool.\r\n";
    if (textKind == Vocabularies)
        return "In the HL7 terminology a VOCABULARY is a \"set of valid values for coded attribute or "
               "field\".\r\nIn other words a vocabulry is a group of availables codes for a certain field "
               "(element, tag).\r\n"
               "For example the vocabulary called 'Race' lists alla the legal values for the 'raceCode' "
               "element.\r\n\r\n"
               "A vocabulary, identifed by a NAME, is usually a sub-set of the codes of a certain CODESYTEM, "
               "which is identified by a NAME and an OID.\r\n"
               "Optionally a vocabulary can include another vocabulary.\r\n\r\n"
               "A vocabulary ca be or not COMPLETE. Complete means that its owner has alredy finised to define "
               "it and it considered fully exaustive for its purposes. A NOT COMPLETE vocabulary is not yet "
               "fully defined by HL7.\r\n\r\n";
    // For any other kind the constructor simply shows an empty field; no error is raised.
    return QString();
}
