#include "SkinControls.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QScrollBar>
#include <algorithm>

namespace keydec {

TbsSkinButton::TbsSkinButton(QWidget* parent, const std::string& caption)
    : TQtControl(QtText(caption), parent) {
    setFocusPolicy(Qt::TabFocus);
    if (parent != nullptr) parent->installEventFilter(this);
    connect(this, &QPushButton::clicked, this, [this] {
        if (OnClick && InView()) OnClick();
    });
    FollowView();
}

bool TbsSkinButton::InView() const {
    const QWidget* window = parentWidget();
    return window == nullptr || window->rect().contains(geometry());
}

bool TbsSkinButton::event(QEvent* e) {
    // A key press needs the focus, which an out-of-reach button never keeps; shortcuts and
    // mnemonics come here too.
    if (!InView() && (e->type() == QEvent::KeyPress || e->type() == QEvent::Shortcut)) {
        return true;
    }
    const bool handled = QPushButton::event(e);
    if (e->type() == QEvent::Move || e->type() == QEvent::Resize) FollowView();
    return handled;
}

bool TbsSkinButton::eventFilter(QObject* watched, QEvent* e) {
    if (watched == parentWidget() && e->type() == QEvent::Resize) FollowView();
    return false;
}

void TbsSkinButton::FollowView() {
    if (InView()) {
        setFocusPolicy(Qt::TabFocus);
        return;
    }
    if (hasFocus()) clearFocus();
    setFocusPolicy(Qt::NoFocus);
}

TbsSkinTextLabel::TbsSkinTextLabel(QWidget* parent, const std::string& text)
    : TQtControl(QtText(text), parent) {
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

TbsSkinComboBox::TbsSkinComboBox(QWidget* parent, const std::vector<std::string>& items)
    : TQtControl(parent) {
    setEditable(false);
    for (const auto& item : items) addItem(QtText(item));
    chosen_ = currentIndex();
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (index == chosen_) return;
        chosen_ = index;
        if (OnChange) OnChange();
    });
}

void TbsSkinComboBox::showPopup() {
    QAbstractItemView* list = view();
    const int frame = 2 * list->frameWidth() + list->verticalScrollBar()->sizeHint().width();
    list->setMinimumWidth(std::max(width(), list->sizeHintForColumn(0) + frame));
    QComboBox::showPopup();
}

void TbsSkinComboBox::SetItemIndex(int index) {
    setCurrentIndex(index);
    chosen_ = currentIndex();
}

TbsSkinGauge::TbsSkinGauge(QWidget* parent, const std::string& progressText) : TQtControl(parent) {
    setOrientation(Qt::Horizontal);
    setRange(0, 100);
    setValue(0);
    setAlignment(Qt::AlignCenter);
    setFormat(QtText(progressText) + "%p%");
    setTextVisible(true);
}

void TbsSkinGauge::SetMinValue(int v) {
    range_.SetMin(v);
    Show();
}

void TbsSkinGauge::SetMaxValue(int v) {
    range_.SetMax(v);
    Show();
}

void TbsSkinGauge::SetValue(int v) {
    range_.SetValue(v);
    Show();
}

// Qt draws an empty range as an empty bar beside "100%"; we draw it full.
void TbsSkinGauge::Show() {
    if (range_.Max() > range_.Min()) {
        setRange(range_.Min(), range_.Max());
        setValue(range_.Value());
    } else {
        setRange(0, 1);
        setValue(1);
    }
}

TbsSkinScrollBar::TbsSkinScrollBar(QWidget* parent, TScrollBarKind kind)
    : TQtControl(kind == TScrollBarKind::sbVertical ? Qt::Vertical : Qt::Horizontal, parent) {
    setRange(0, 0);
    setSingleStep(1);
    setPageStep(1);
    connect(this, &QScrollBar::valueChanged, this, [this](int) {
        if (OnChange) OnChange();
    });
}

}  // namespace keydec
