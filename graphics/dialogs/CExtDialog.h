#pragma once

#include "core/CPropertyMap.h"

#include <QDialog>

namespace ZEVO::Graphics {

// A dialog that also carries named values of any type.
class CExtDialog : public QDialog, public ZEVO::Core::CPropertyMap
{
    Q_OBJECT

public:
    CExtDialog();
    CExtDialog(unsigned int templateId, QWidget* parent);
    CExtDialog(const char* templateName, QWidget* parent);
    ~CExtDialog() override;
};

} // namespace ZEVO::Graphics
