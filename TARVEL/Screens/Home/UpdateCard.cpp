/*
 * Shows the update client's state as a card. Each stateChanged rebuilds the card's content from
 * scratch through redraw(): an offer, the install's progress, or a failure with a dismiss button.
 * When the state is idle, the widget is hidden. The one move with animation is an offer going to
 * idle: the old card slides out through slideOut(), which parks it in leaving_ until its animation
 * ends. clampedText() lays text out with QTextLayout, and NotesText uses it to keep release notes
 * to two lines at the current width.
 */
#include "TARVEL/Screens/Home/UpdateCard.hpp"

#include "TARVEL/Kit/Buttons.hpp"
#include "TARVEL/Kit/Look.hpp"
#include "TARVEL/Kit/Motion.hpp"
#include "TARVEL/Kit/Pictures.hpp"
#include "TARVEL/Kit/Spinner.hpp"
#include "TARVEL/Kit/Texts.hpp"
#include "TARVEL/Screens/Security/ScreenParts.hpp"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QTextLayout>
#include <QVBoxLayout>

namespace tarvel {

namespace {

// The same entrance settings drive both Motion::enter and Motion::leave, so the slide out mirrors
// the slide in.
constexpr Motion::Entrance offerEntrance{.fromTop = true};

// Release notes under the offer's title: plain text, two lines at most, cut again whenever the
// width changes.
class NotesText final : public QLabel {
public:
    NotesText(QString notes, QWidget* parent) : QLabel(parent), notes_(std::move(notes))
    {
        setTextFormat(Qt::PlainText);
        setFont(Look::font(11));
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, Look::secondary(*this));
        setPalette(palette);
        // Ignored width keeps the full notes from making the card wider. The height is fixed here
        // and set anew on each resize.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        // The whole text stands until the first resize, which is the first time there is a width
        // to cut it to.
        setText(notes_);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        // The cut always starts from the stored notes, not from the shown text, so a wider card
        // can show again what a narrower one cut.
        const QString cut = clampedText(notes_, font(), width(), maxLines);
        if (cut != text())
            setText(cut);
        // The height is the line spacing times the number of lines kept. For example, two lines at
        // a spacing of 15 give a fixed height of 30.
        setFixedHeight(QFontMetrics(font()).lineSpacing() * static_cast<int>(cut.count(QLatin1Char('\n')) + 1));
    }

private:
    static constexpr int maxLines = 2;
    QString notes_;
};

} // namespace

QString clampedText(const QString& text, const QFont& font, int width, int lines)
{
    // With no width yet, nothing can be laid out, so the text comes back whole.
    if (width <= 0)
        return text;
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList kept;
    int end = 0;
    // Lines are laid out one at a time until `lines` lines are kept or the text runs out.
    while (kept.size() < lines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        kept.append(text.mid(line.textStart(), line.textLength()).trimmed());
        // `end` follows the text offset just past the last kept line.
        end = line.textStart() + line.textLength();
    }
    layout.endLayout();
    // If all the text fit within `lines` lines, they are joined and returned without an ellipsis.
    if (end >= text.size())
        return kept.join(QLatin1Char('\n'));
    // More follows: the last kept line takes the rest and ends in an ellipsis.
    kept.back() = QFontMetrics(font).elidedText(text.mid(end - kept.back().size()).simplified(), Qt::ElideRight, width);
    return kept.join(QLatin1Char('\n'));
}

UpdateCard::UpdateCard(Updates& updates, QWidget* parent) : QWidget(parent), updates_(updates)
{
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    connect(&updates_, &Updates::stateChanged, this, &UpdateCard::redraw);
    // Drawing once here makes the card match the client's current state before any change arrives.
    redraw();
}

void UpdateCard::redraw()
{
    const Updates::State state = updates_.state();
    // Read before shown_ is overwritten: it records whether the previous drawing was an offer.
    const bool offered = shown_ == Updates::State::Kind::available;
    shown_ = state.kind();
    // Cleared on each redraw. Only offer() and failure() set it again.
    button_ = nullptr;
    // A card still on its way out goes at once.
    delete leaving_;
    QWidget* content = nullptr;
    switch (state.kind()) {
    case Updates::State::Kind::idle: break;
    case Updates::State::Kind::available: content = offer(state); break;
    case Updates::State::Kind::installing: content = progress(state); break;
    case Updates::State::Kind::failed: content = failure(state.sentence()); break;
    }
    // Only an offer going to idle slides out; content is null only for idle. An offer replaced by
    // progress or a failure is swapped at once.
    if (card_ && offered && !content) {
        slideOut();
        return;
    }
    // card_ is a QPointer, so this does nothing when no card is up.
    delete card_;
    // Idle: hidden, so the page's column leaves no gap for it.
    setVisible(content != nullptr);
    if (!content)
        return;
    card_ = new Card(content, 12, this);
    layout_->addWidget(card_);
    // A new offer slides down out of the card's top edge while it fades in.
    if (shown_ == Updates::State::Kind::available && !offered)
        Motion::enter(*card_, offerEntrance, Motion::panelSpring());
}

// The offer that goes with nothing after it slides back up while it fades out; the card takes
// its room until then.
void UpdateCard::slideOut()
{
    // The card moves to leaving_, so the next redraw finds no card_ and deletes the leaving one at
    // once.
    leaving_ = card_;
    card_ = nullptr;
    QPropertyAnimation* going = Motion::leave(*leaving_, offerEntrance, Motion::panelSpring());
    // Later, not now: the card's animation is still reporting its end.
    const auto gone = [this] {
        if (leaving_)
            leaving_->deleteLater();
        // If a redraw put up a new card meanwhile, the widget stays visible; otherwise it hides
        // and takes no room.
        setVisible(card_ != nullptr);
    };
    // With no animation returned, the card goes straight away.
    if (going == nullptr)
        gone();
    else
        connect(going, &QAbstractAnimation::finished, this, gone);
}

QWidget* UpdateCard::offer(const Updates::State& state)
{
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    line->addWidget(new SymbolView(QStringLiteral("arrow.down.circle.fill"), 20, Look::accent(*this), row));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new LineText(state.sentence(), Look::font(13, Look::Weight::semibold), Look::primary(*this), row));
    // Notes are shown only when the latest release has any.
    if (const std::string& notes = state.latest()->notes; !notes.empty())
        texts->addWidget(new NotesText(QString::fromStdString(notes), row));
    line->addLayout(texts, 1);
    auto* update = new SmallButton(QStringLiteral("Update"), row);
    connect(update, &QAbstractButton::clicked, this, [this] { updates_.install(); });
    line->addWidget(update);
    button_ = update;
    return row;
}

QWidget* UpdateCard::progress(const Updates::State& state)
{
    // The progress row has no button, so button_ stays null while installing.
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    line->addWidget(new Spinner(16, row));
    line->addWidget(new LineText(state.sentence(), Look::font(12),
                                 Look::primary(*this), row),
                    1);
    return row;
}

QWidget* UpdateCard::failure(const QString& message)
{
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    line->addWidget(new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), 14, Look::orange(*row), row), 0, Qt::AlignTop);
    // The whole sentence, however long: the card grows with it.
    line->addWidget(newLabel(message, Look::font(12), Tone::primary, true, row), 1, Qt::AlignTop);
    auto* dismiss = new SymbolButton(QStringLiteral("xmark"), 11, true, QStringLiteral("Dismiss"), row);
    connect(dismiss, &QAbstractButton::clicked, this, [this] { updates_.dismiss(); });
    line->addWidget(dismiss, 0, Qt::AlignTop);
    // The dismiss button is the card's one button while a failure shows.
    button_ = dismiss;
    return row;
}

} // namespace tarvel
