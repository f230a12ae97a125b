/*
 * Puts a Qt widget behind each control and carries state both ways. A constructor makes the
 * widget, attaches it as the control's handle and then connects its signals; the other methods
 * reach the widget through that handle. The gauge and the scroll bar keep their state in the
 * control, and Redraw copies it to the widget. A button also follows the window's size and gives
 * up the focus while it is not wholly in view.
 */
#include "app/shims/SkinControls.h"

#include <QAbstractItemView>
#include <QEvent>
#include <algorithm>

#include "QtShims.h"
#include "app/shims/TForm.h"

namespace keydec {

namespace {

// A button out of view takes no key press: a key press needs the focus, which it never keeps;
// shortcuts and mnemonics come here too.
class ButtonWidget : public QPushButton {
public:
    ButtonWidget(TbsSkinButton& button, const QString& caption, QWidget* parent)
        : QPushButton(caption, parent), button_(button) {
        // A window that changes size can cover or uncover the button without moving it, so the
        // button has to watch its parent too.
        if (parent != nullptr) parent->installEventFilter(this);
    }

protected:
    bool event(QEvent* e) override {
        if (!button_.InView() && (e->type() == QEvent::KeyPress || e->type() == QEvent::Shortcut)) {
            return true;
        }
        const bool handled = QPushButton::event(e);
        if (e->type() == QEvent::Move || e->type() == QEvent::Resize) button_.FollowView();
        return handled;
    }

    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == parentWidget() && e->type() == QEvent::Resize) button_.FollowView();
        // The window still handles its own resize.
        return false;
    }

private:
    TbsSkinButton& button_;
};

class ComboWidget : public QComboBox {
public:
    using QComboBox::QComboBox;

    // The open list is as wide as its longest item, and never narrower than the box.
    void showPopup() override {
        QAbstractItemView* list = view();
        // Room for the scroll bar is kept whether or not it shows. With a frame of 1 and a bar of
        // 16, an item 180 wide asks for 198.
        const int frame = 2 * list->frameWidth() + list->verticalScrollBar()->sizeHint().width();
        list->setMinimumWidth(std::max(width(), list->sizeHintForColumn(0) + frame));
        QComboBox::showPopup();
    }
};

}  // namespace

TbsSkinButton::TbsSkinButton(TForm* parent, const std::string& caption) {
    auto* widget = new ButtonWidget(*this, QtText(caption), ParentWidget(parent));
    // InView and FollowView read the handle, so it is set before they can run.
    ControlPeer::Attach(*this, parent, widget);
    widget->setFocusPolicy(Qt::TabFocus);
    QObject::connect(widget, &QPushButton::clicked, widget, [this] {
        // Click() comes this way as well, so the view is checked here and not just for keys.
        if (OnClick && InView()) OnClick();
    });
    FollowView();
}

std::string TbsSkinButton::Caption() const { return QtOf(*this).text().toStdString(); }

bool TbsSkinButton::InView() const {
    const QPushButton& button = QtOf(*this);
    const QWidget* window = button.parentWidget();
    // A button partly outside counts as out of view: in a window 84 high, one 25 high is in view
    // at top 59 but not at top 60.
    return window == nullptr || window->rect().contains(button.geometry());
}

void TbsSkinButton::Click() { QtOf(*this).click(); }

void TbsSkinButton::FollowView() {
    QPushButton& button = QtOf(*this);
    if (InView()) {
        button.setFocusPolicy(Qt::TabFocus);
        return;
    }
    // Changing the policy does not take away a focus already held, so it is cleared first.
    if (button.hasFocus()) button.clearFocus();
    button.setFocusPolicy(Qt::NoFocus);
}

TbsSkinTextLabel::TbsSkinTextLabel(TForm* parent, const std::string& text) {
    auto* widget = new QLabel(QtText(text), ParentWidget(parent));
    ControlPeer::Attach(*this, parent, widget);
    widget->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TbsSkinTextLabel::SetCaption(const std::string& text) { QtOf(*this).setText(QtText(text)); }
std::string TbsSkinTextLabel::Caption() const { return QtOf(*this).text().toStdString(); }

TbsSkinComboBox::TbsSkinComboBox(TForm* parent, const std::vector<std::string>& items) {
    auto* widget = new ComboWidget(ParentWidget(parent));
    ControlPeer::Attach(*this, parent, widget);
    widget->setEditable(false);
    for (const auto& item : items) widget->addItem(QtText(item));
    // Qt makes the first item added the current one: 0 here, or -1 without items.
    chosen_ = widget->currentIndex();
    QObject::connect(widget, &QComboBox::activated, widget, [this] { Chosen(); });
}

int TbsSkinComboBox::ItemIndex() const { return QtOf(*this).currentIndex(); }

void TbsSkinComboBox::SetItemIndex(int index) {
    QtOf(*this).setCurrentIndex(index);
    // Read back from Qt, where an index outside the list becomes -1.
    chosen_ = ItemIndex();
}

int TbsSkinComboBox::Count() const { return QtOf(*this).count(); }

std::string TbsSkinComboBox::ItemText(int index) const {
    return QtOf(*this).itemText(index).toStdString();
}

void TbsSkinComboBox::Choose(int index) {
    QtOf(*this).setCurrentIndex(index);
    // setCurrentIndex does not emit activated, so the step that follows a user's choice is called
    // directly.
    Chosen();
}

TbsSkinGauge::TbsSkinGauge(TForm* parent, const std::string& progressText)
    : progressText_(progressText) {
    auto* widget = new QProgressBar(ParentWidget(parent));
    ControlPeer::Attach(*this, parent, widget);
    widget->setOrientation(Qt::Horizontal);
    widget->setRange(0, 100);
    widget->setValue(0);
    widget->setAlignment(Qt::AlignCenter);
    // Qt replaces %p by the percentage, and the last % stays as it is: "Read " at half the range
    // shows "Read 50%".
    widget->setFormat(QtText(progressText) + "%p%");
    widget->setTextVisible(true);
}

std::string TbsSkinGauge::Text() const { return QtOf(*this).text().toStdString(); }

// Qt draws an empty range as an empty bar beside "100%"; we draw it full.
void TbsSkinGauge::Redraw() {
    QProgressBar& bar = QtOf(*this);
    if (range_.Max() > range_.Min()) {
        // The range goes first, because QProgressBar ignores a value outside its current range.
        bar.setRange(range_.Min(), range_.Max());
        bar.setValue(range_.Value());
    } else {
        bar.setRange(0, 1);
        bar.setValue(1);
    }
}

TbsSkinScrollBar::TbsSkinScrollBar(TForm* parent, TScrollBarKind kind) : kind_(kind) {
    auto* widget = new QScrollBar(
        kind == TScrollBarKind::sbVertical ? Qt::Vertical : Qt::Horizontal, ParentWidget(parent));
    ControlPeer::Attach(*this, parent, widget);
    Redraw();
    QObject::connect(widget, &QScrollBar::valueChanged, widget, [this](int v) { SetPosition(v); });
}

void TbsSkinScrollBar::Redraw() {
    QScrollBar& bar = QtOf(*this);
    // Without this, setRange and setValue could emit valueChanged and call SetPosition in the
    // middle of the redraw.
    const QSignalBlocker quiet(bar);
    // The range comes before the position, which Qt would otherwise clamp to the old limits.
    bar.setRange(min_, max_);
    bar.setValue(position_);
    bar.setSingleStep(small_);
    bar.setPageStep(large_);
}

}  // namespace keydec
