// The Print Setup command of the File menu.
#include "Source/tests/ShellTestApp.h"

#include "Source/CMainFrame.h"
#include "graphics/report/CReportPrinter.h"
#include "graphics/tests/DialogTestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDialog>

using ZEVO::Graphics::CReportPrinter;

// The printer chosen in the command's dialog is the application's printer afterwards, and Cancel
// keeps the one before.
TEST(PrintSetup, CommandChoosesTheApplicationsPrinter)
{
    CMainFrame* frame = TestApp().GetMainFrame();
    ASSERT_NE(frame, nullptr);
    QAction* command = frame->GetCommandAction(CPlenvorSuite2App::PrintSetupId);
    ASSERT_NE(command, nullptr);
    CReportPrinter::SelectPrinter(QString());
    for (const bool ok : {true, false}) {
        WhenModal("PrintSetup", [ok](QWidget* dialog) {
            auto* printers = dialog->findChild<QComboBox*>("printers");
            printers->setCurrentIndex(printers->findText(ok ? CReportPrinter::PDFCreator : CReportPrinter::Win2PDF));
            if (ok) {
                SaveScreenshot(dialog, "print_setup_command");
                static_cast<QDialog*>(dialog)->accept();
            } else {
                static_cast<QDialog*>(dialog)->reject();
            }
        });
        command->trigger();
        EXPECT_EQ(CReportPrinter::GetPrinterName(), CReportPrinter::PDFCreator);
    }
    CReportPrinter::SelectPrinter(QString());
}
