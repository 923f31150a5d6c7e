#pragma once

#include "lib-mostrel/CGraphicModule.h"
#include "pages/Fenwary/CFDATreeListCtrl.h"

#include <string>

class QResizeEvent;

namespace ZEVO::Fenwary {

// The page "Study Tree": a thin host for the study tree, which fills the page and takes part in
// the bus as the module "TREECTRL". The page itself answers no message.
class CFenwary : public ZEVO::Framework::CGraphicModule
{
public:
    CFenwary();
    ~CFenwary() override;

    // Registers the tree on the bus ("CommManager" property), and takes it off again.
    void OnRegister() override;
    void OnUnRegister() override;
    void OnData(const char*, const char*, boost::any*) override {}
    void OnAskData(const char*, boost::any&) override {}
    void OnDataSent(const char*) override {}
    void OnSaveState(std::ostream*) override {}
    void OnLoadState(std::istream*, long) override {}

    // Makes the tree's window; from then on siblings run newest first.
    bool OnInitDialog() override;

    CFDATreeListCtrl& GetTree() { return m_tree; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CFDATreeListCtrl m_tree;
};

} // namespace ZEVO::Fenwary
