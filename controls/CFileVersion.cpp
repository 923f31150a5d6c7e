/*
 * Answers fixed product texts once Open has set the flag both getters test; no file is read.
 */
#include "controls/CFileVersion.h"

CFileVersion::CFileVersion() = default;
CFileVersion::~CFileVersion() = default;

int CFileVersion::Open()
{
    m_bOpen = true;
    return 1;
}

std::string CFileVersion::GetProductName() const
{
    return m_bOpen ? SUITE_PRODUCT_NAME : "";
}

std::string CFileVersion::GetProductVersion() const
{
    return m_bOpen ? SUITE_PRODUCT_VERSION : "";
}
