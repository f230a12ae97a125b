#include "app/shims/SkinControls.h"

#include <algorithm>

namespace keydec {

void SetBounds(QWidget& control, int left, int top, int width, int height) {
    control.setGeometry(left, top, width, height);
}

TbsSkinButton::TbsSkinButton(QWidget* parent, const QString& caption)
    : QPushButton(caption, parent) {
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QPushButton::clicked, this, [this] {
        if (OnClick) OnClick();
    });
}

TbsSkinTextLabel::TbsSkinTextLabel(QWidget* parent, const QString& text) : QLabel(text, parent) {
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

TbsSkinComboBox::TbsSkinComboBox(QWidget* parent, const QStringList& items) : QComboBox(parent) {
    setEditable(false);
    addItems(items);
    connect(this, &QComboBox::activated, this, [this](int) {
        if (OnChange) OnChange();
    });
}

TbsSkinGauge::TbsSkinGauge(QWidget* parent, const QString& progressText) : QProgressBar(parent) {
    setOrientation(Qt::Horizontal);
    setRange(0, 100);
    setValue(0);
    setAlignment(Qt::AlignCenter);
    setFormat(progressText + "%p%");
    setTextVisible(true);
}

void TbsSkinGauge::SetMinValue(int v) {
    min_ = v;
    max_ = std::max(max_, min_);
    SetValue(value_);
}

void TbsSkinGauge::SetMaxValue(int v) {
    max_ = v;
    min_ = std::min(min_, max_);
    SetValue(value_);
}

void TbsSkinGauge::SetValue(int v) {
    value_ = std::clamp(v, min_, max_);
    Show();
}

// Qt draws an empty range as an empty bar beside "100%"; we draw it full.
void TbsSkinGauge::Show() {
    if (max_ > min_) {
        setRange(min_, max_);
        setValue(value_);
    } else {
        setRange(0, 1);
        setValue(1);
    }
}

TbsSkinScrollBar::TbsSkinScrollBar(QWidget* parent, Qt::Orientation orientation)
    : QScrollBar(orientation, parent) {
    setRange(0, 0);
    setSingleStep(1);
    setPageStep(1);
    connect(this, &QScrollBar::valueChanged, this, [this](int) {
        if (OnChange) OnChange();
    });
}

}  // namespace keydec
