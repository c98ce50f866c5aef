#pragma once

// The one place where the panel's screens are made. Each screen is one line here; the router in
// PanelView only asks for "the view of this state".

#include "TARVEL/Model/WalletModel.hpp"
#include "TARVEL/Panel/PanelRoutes.hpp"

namespace tarvel {
class Updates;
}

class QWidget;

namespace tarvel::PanelPages {

// A fresh view of the screen (and, for PanelScreen::page, of `page`), owned by `parent`. The update
// client may be none (the settings page then offers no update settings).
QWidget* make(PanelScreen screen, const WalletModel::Page& page, WalletModel& model, Updates* updates,
              QWidget* parent);
// The password prompt laid over the whole panel while the model waits for a password.
QWidget* passwordPrompt(WalletModel& model, QWidget* parent);

} // namespace tarvel::PanelPages
