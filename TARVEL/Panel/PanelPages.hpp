#pragma once

// The one place where the panel's screens are made. Each screen is one line here; the router in
// PanelView only asks for "the view of this state".

#include "TARVEL/Model/WalletModel.hpp"
#include "TARVEL/Panel/PanelRoutes.hpp"

class QWidget;

namespace tarvel::PanelPages {

// A fresh view of the screen (and, for PanelScreen::page, of `page`), owned by `parent`.
QWidget* make(PanelScreen screen, const WalletModel::Page& page, WalletModel& model, QWidget* parent);
// The password prompt laid over the whole panel while the model waits for a password.
QWidget* passwordPrompt(WalletModel& model, QWidget* parent);

} // namespace tarvel::PanelPages
