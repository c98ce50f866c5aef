#pragma once

// The one place where the panel's screens are made. Each screen is one line here; the router in
// PanelView only asks for "the view of this state".

#include "TARVEL/Model/Updates.hpp"
#include "TARVEL/Model/WalletModel.hpp"
#include "TARVEL/Panel/PanelRoutes.hpp"

class QWidget;

namespace tarvel::PanelPages {

// A fresh view of the screen (and, for PanelScreen::page, of `page`), owned by `parent`. `updates` may
// be none (no update client): the pages then show nothing of updates.
QWidget* make(PanelScreen screen, const WalletModel::Page& page, WalletModel& model, Updates* updates,
              QWidget* parent);
// The password prompt laid over the whole panel while the model waits for a password.
QWidget* passwordPrompt(WalletModel& model, QWidget* parent);
// The security key's card, laid over the whole panel whenever a passkey ceremony needs the user.
QWidget* keyPrompt(WalletModel& model, QWidget* parent);

} // namespace tarvel::PanelPages
