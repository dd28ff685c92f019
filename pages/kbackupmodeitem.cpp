/*
 * Builds one selectable line of the backup-mode choice and keeps its radio button, interval boxes
 * and help tip in step. The constructor creates just the widgets that the kind needs; the other
 * pointers stay null, so later code tests them before use. Typed text passes through
 * onEditTextChanged for clean-up, and the end of an edit goes out as editingFinished; the item
 * keeps no interval of its own, so a listener has to read the boxes. A click goes out as
 * radioButtonClicked, while setChecked stays silent, so code can set the mode without getting its
 * own change back as a click. Disabling the whole item recolours it and hides the tip.
 */
#include "pages/kbackupmodeitem.h"

#include "host/klitestyle.h"
#include "pages/kxincbackuptipwidget.h"
#include "shell/savrixcommon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {
// The two limits serve both the boxes' validators and parseInterval. The hint label says "less
// than 12 hours" in words, so a change here needs a change there.
constexpr int kMaxHours = 11;
constexpr int kMaxMinutes = 59;

// arg() fills the lowest number left, not the leftmost marker: the size goes to %1 and the colour
// to %2, although %2 stands first in the text.
QString labelStyle(const QString& colour)
{
    return QStringLiteral("QLabel {color:%2;font-family:'Microsoft YaHei';font-size:%1px;}")
        .arg(scaledPx(12))
        .arg(colour);
}

// Digits only, at most two, within 0..top; empty reads as 0.
int boxValue(const QString& text, int top)
{
    if (text.isEmpty())
        return 0;
    // Checked before the loop, so value can't pass 99 and the arithmetic below can't overflow.
    // "007" is refused here although its value would fit.
    if (text.size() > 2)
        return -1;
    int value = 0;
    for (const QChar c : text) {
        // Compares with the ASCII digits themselves, so signs, spaces and the digits of other
        // scripts are refused.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        value = value * 10 + (c.unicode() - '0');
    }
    // With top 11, "07" gives 7 and "12" gives -1. The -1 can't be mistaken for a value, since no
    // accepted text is negative.
    return value <= top ? value : -1;
}
}

QString KBackupModeItem::radioStyle(const QString& colour)
{
    // The arguments fill the markers in rising order: two sizes for %1 and %2, six pictures for %3
    // to %8, then the text size and colour. A new marker in the middle shifts all that follow it.
    return QStringLiteral(
               "QRadioButton::indicator{width:%1px;height:%2px;}"
               "QRadioButton::indicator::unchecked{image:url(%3);}"
               "QRadioButton::indicator:unchecked:hover{image:url(%4);}"
               "QRadioButton::indicator:unchecked:pressed{image:url(%5);}"
               "QRadioButton::indicator::checked{image:url(%6);}"
               "QRadioButton::indicator:checked:hover{image:url(%7);}"
               "QRadioButton::indicator:checked:pressed{image: url(%8);}"
               "QRadioButton{font-size:%9px;color:%10;font-family:'Microsoft YaHei';}")
        .arg(scaledPx(12))
        .arg(scaledPx(12))
        .arg(iconPath(QStringLiteral("radio-uncheck-normal")),
             iconPath(QStringLiteral("radio-uncheck-hover-click")),
             iconPath(QStringLiteral("radio-uncheck-hover-click")),
             iconPath(QStringLiteral("radio-check-normal")),
             iconPath(QStringLiteral("radio-check-hover-click")),
             iconPath(QStringLiteral("radio-check-hover-click")))
        .arg(scaledPx(12))
        .arg(colour);
}

QString KBackupModeItem::normalizeInterval(const QString& text)
{
    // A text without a leading zero is returned unchanged, even when it is out of range;
    // parseInterval is what refuses it.
    if (!text.isEmpty() && !text.startsWith(QLatin1Char('0')))
        return text;
    // What is not a number counts as 0, as the box's value would.
    bool ok = false;
    // An empty text fails to convert and so becomes "0". "00" also gives "0", and "0" gives
    // itself, so a second pass changes nothing.
    const int value = text.toInt(&ok);
    return QString::number(ok ? value : 0);
}

int KBackupModeItem::parseInterval(const QString& hours, const QString& minutes)
{
    const int h = boxValue(hours, kMaxHours);
    const int m = boxValue(minutes, kMaxMinutes);
    // One bad box spoils the whole interval. The error is -1 and not 0, because two empty boxes
    // are a valid 0 minutes.
    if (h < 0 || m < 0)
        return -1;
    // "1" and "30" give 90; the largest result is 11 * 60 + 59 = 719.
    return h * 60 + m;
}

KBackupModeItem::KBackupModeItem(QWidget* parent, int itemKind) : QWidget(parent), kind(itemKind)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    radioButton = new QRadioButton(this);
    radioButton->setObjectName(QStringLiteral("modeRadio"));
    // Tall enough for the text's descenders; the indicator stays 12 high.
    radioButton->setFixedHeight(scaledPx(18));
    if (kind == SmartKind)
        radioButton->setText(tr("Smart backup"));
    else if (kind == IncrementKind)
        radioButton->setText(tr("Increment backup"));
    else
        radioButton->setText(tr("Timed backup, Time interval of"));
    radioButton->setStyleSheet(radioStyle(QStringLiteral("#333333")));
    // clicked comes from a user's click but not from setChecked, so a mode set by code isn't
    // reported as a choice.
    connect(radioButton, &QRadioButton::clicked, this, &KBackupModeItem::onRadioButtonClicked);
    layout->addWidget(radioButton);

    if (kind == TimedKind) {
        hoursEdit = makeBox(kMaxHours, tr("hours"));
        hoursEdit->setObjectName(QStringLiteral("hoursEdit"));
        minutesEdit = makeBox(kMaxMinutes, tr("minutes"));
        minutesEdit->setObjectName(QStringLiteral("minutesEdit"));
        hoursLabel = new QLabel(tr("hours"), this);
        minutesLabel = new QLabel(tr("minutes"), this);
        hintLabel = new QLabel(tr("(less than 12 hours)"), this);
        hintLabel->setObjectName(QStringLiteral("hintLabel"));
        layout->addSpacing(scaledPx(4));
        layout->addWidget(hoursEdit);
        layout->addSpacing(scaledPx(4));
        layout->addWidget(hoursLabel);
        layout->addSpacing(scaledPx(4));
        layout->addWidget(minutesEdit);
        layout->addSpacing(scaledPx(4));
        layout->addWidget(minutesLabel);
        layout->addWidget(hintLabel);
        // Until the first change of the enabled state the labels keep the page's font.
        for (QLabel* label : {hoursLabel, minutesLabel, hintLabel}) {
            QFont font(QStringLiteral("Microsoft YaHei"));
            font.setPixelSize(scaledPx(12));
            label->setFont(font);
        }
        // The hint is grey from the start, not only after the first enabled change.
        hintLabel->setStyleSheet(labelStyle(QStringLiteral("#999999")));
    } else if (kind == IncrementKind) {
        helpButton = new QPushButton(this);
        helpButton->setObjectName(QStringLiteral("helpButton"));
        helpButton->setAccessibleName(tr("About the increment backup"));
        // Scaled: the high-DPI picture is twice the size and would show only a corner.
        helpButton->setFixedSize(KLiteStyle::dpiScaledSize(16, 16));
        // Makes Qt send the button the HoverEnter and HoverLeave events on which eventFilter shows
        // and hides the tip.
        helpButton->setAttribute(Qt::WA_Hover);
        helpButton->setCursor(Qt::PointingHandCursor);
        helpButton->setStyleSheet(
            QStringLiteral("QPushButton{border: none;background-color: #ffffff;"
                           "background-image: url(%1);color:rgb(255,255,255);"
                           "background-repeat:no-repeat;background-position:center;}"
                           "QPushButton::pressed {background-image:url(%2);}"
                           "QPushButton::hover {background-image:url(%3);}")
                .arg(iconPath(QStringLiteral("btn_help_normal")),
                     iconPath(QStringLiteral("btn_help_hover")),
                     iconPath(QStringLiteral("btn_help_hover"))));
        helpButton->installEventFilter(this);
        layout->addSpacing(scaledPx(4));
        layout->addWidget(helpButton);

        // The item as parent deletes the tip with itself, although the tip is a window of its own
        // and not part of this layout.
        tipWidget = new KxIncBackupTipWidget(this);
        tipWidget->setObjectName(QStringLiteral("incTipWidget"));
        // The text's column is the tip less its margins (8 + 10 + 10), so nothing is cut off
        // on the right; a longer translation makes the tip taller, never clipped.
        const QSize tipSize = KLiteStyle::dpiScaledSize(270, 100);
        // The 28 is in plain pixels because the tip's own layout doesn't scale these margins
        // either; at scale 1 the column is 270 - 28 = 242 wide. Change both places together.
        const int textWidth = tipSize.width() - 28;
        int height = tipSize.height();
        if (QLabel* text = tipWidget->textLabel()) {
            QFont font(QStringLiteral("Microsoft YaHei"));
            font.setPixelSize(scaledPx(12));
            text->setFont(font);
            text->setStyleSheet(QStringLiteral("QLabel{color:#333333;}"));
            text->setWordWrap(true);
            text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            // Applies the font and style sheet now; otherwise heightForWidth could measure the
            // text with the wrong font.
            text->ensurePolished();
            // The scaled 100 is the least height. A text that wraps to more lines raises it, and
            // the label and the tip window below both take the result.
            height = qMax(height, text->heightForWidth(textWidth) + scaledPx(12));
            text->setFixedSize(textWidth, height);
        }
        tipWidget->setFixedSize(tipSize.width(), height);
        tipWidget->hide();
    }
    layout->addStretch();
    initialized = true;
}

QLineEdit* KBackupModeItem::makeBox(int top, const QString& accessibleName)
{
    auto* box = new QLineEdit(this);
    box->setAccessibleName(accessibleName);
    box->setFixedSize(KLiteStyle::dpiScaledSize(20, 20));
    box->setAlignment(Qt::AlignCenter);
    // The box owns its validator. The range alone doesn't keep every bad text out while typing, so
    // readers still need parseInterval's -1.
    box->setValidator(new QIntValidator(0, top, box));
    box->setStyleSheet(QStringLiteral("border:%1px solid #bababa;color:#424242;font-size:%2px;padding:0px")
                           .arg(qMax(1, qRound(KLiteStyle::dpi())))
                           .arg(scaledPx(12)));
    // makeBox sets no text, so this can't fire before the constructor has stored the box in
    // hoursEdit or minutesEdit, which the slot compares with.
    connect(box, &QLineEdit::textChanged, this, &KBackupModeItem::onEditTextChanged);
    connect(box, &QLineEdit::editingFinished, this, &KBackupModeItem::editingFinished);
    // A value the validator only half accepts ("12" hours, "75" minutes) ends no editing
    // for QLineEdit; the page must still put the stored value back.
    box->installEventFilter(this);
    return box;
}

// Sets the mode from code. The blocker holds back the radio's toggled signal, and
// radioButtonClicked isn't emitted, so there is no loop back to the caller.
void KBackupModeItem::setChecked(bool checked)
{
    if (!radioButton)
        return;
    {
        // Alone in its item the radio is exclusive, which would refuse to uncheck it.
        const QSignalBlocker blocker(radioButton);
        radioButton->setAutoExclusive(false);
        radioButton->setChecked(checked);
        // Put back after the change, so that a user's click on the checked radio still can't
        // uncheck it.
        radioButton->setAutoExclusive(true);
    }
    // The boxes can be edited only while their mode is the chosen one.
    if (hoursEdit)
        hoursEdit->setEnabled(checked);
    if (minutesEdit)
        minutesEdit->setEnabled(checked);
}

bool KBackupModeItem::isChecked() const
{
    return radioButton && radioButton->isChecked();
}

// Handles a user's choice of this mode: it makes sure the radio is checked, opens the boxes and
// then tells the listener. The other modes' radios have other parents, so auto-exclusion doesn't
// reach them from here; unchecking them is left to the code outside this item.
void KBackupModeItem::onRadioButtonClicked(bool checked)
{
    {
        const QSignalBlocker blocker(radioButton);
        radioButton->setChecked(true);
    }
    if (hoursEdit)
        hoursEdit->setEnabled(true);
    if (minutesEdit)
        minutesEdit->setEnabled(true);
    // A click on the checked radio reports it as checked, which it stays.
    Q_UNUSED(checked);
    // Comes last, so a listener finds the radio checked and the boxes enabled.
    emit radioButtonClicked(radioButton->isChecked());
}

void KBackupModeItem::onEditTextChanged(const QString& text)
{
    // sender() is null when the slot is called directly, and then nothing happens.
    auto* box = qobject_cast<QLineEdit*>(sender());
    if (!box || (box != hoursEdit && box != minutesEdit))
        return;
    // setText fires textChanged again and re-enters this slot once. For "07" the inner call sees
    // "7", finds it clean and stops; a clean-up that kept changing its own result would never end.
    const QString clean = normalizeInterval(text);
    if (clean != text)
        box->setText(clean);
}

bool KBackupModeItem::event(QEvent* e)
{
    // Sent for the item's own enabled state, also when a parent causes the change. The boxes'
    // setEnabled in setChecked doesn't come through here.
    if (e->type() == QEvent::EnabledChange) {
        applyEnabledLook();
        if (tipWidget && !isEnabled())
            tipWidget->hide();
    } else if (e->type() == QEvent::Hide && tipWidget) {
        // The tip is a separate window, so hiding the item wouldn't take it off the screen.
        tipWidget->hide();
    }
    return QWidget::event(e);
}

// Recolours what exists for the kind. The hint has its own grey, #999999, while enabled, and
// shares #b3b3b3 with the rest when disabled.
void KBackupModeItem::applyEnabledLook()
{
    const bool enabled = isEnabled();
    const QString colour = enabled ? QStringLiteral("#333333") : QStringLiteral("#b3b3b3");
    if (radioButton)
        radioButton->setStyleSheet(radioStyle(colour));
    if (hoursLabel)
        hoursLabel->setStyleSheet(labelStyle(colour));
    if (minutesLabel)
        minutesLabel->setStyleSheet(labelStyle(colour));
    if (hintLabel)
        hintLabel->setStyleSheet(
            labelStyle(enabled ? QStringLiteral("#999999") : QStringLiteral("#b3b3b3")));
    // Replaces the whole sheet set in makeBox, so a property needed in both looks has to stand in
    // both. The border is rounded to whole pixels and never goes below 1: scale 1.25 gives 1,
    // scale 1.5 gives 2.
    const QString boxStyle =
        QStringLiteral("QLineEdit{border:%1px solid %2;color:%3;font-size:%4px;border-radius:%5px;padding:0px;}")
            .arg(qMax(1, qRound(KLiteStyle::dpi())))
            .arg(enabled ? QStringLiteral("#bababa") : QStringLiteral("#cccccc"), colour)
            .arg(scaledPx(12))
            .arg(scaledPx(2));
    for (QLineEdit* box : {hoursEdit, minutesEdit}) {
        if (box)
            box->setStyleSheet(boxStyle);
    }
}

void KBackupModeItem::showTip()
{
    if (!tipWidget || !helpButton || !isEnabled())
        return;
    // The button's own corner: the radio's coordinates are not the button's.
    const QPoint corner = helpButton->mapToGlobal(QPoint(helpButton->width(), helpButton->height()));
    // Starts below and to the right of the button. Lying over it, the tip could take the pointer
    // away and cause the HoverLeave that hides it.
    tipWidget->move(corner + QPoint(scaledPx(10), scaledPx(10)));
    tipWidget->show();
}

bool KBackupModeItem::eventFilter(QObject* watched, QEvent* e)
{
    auto* box = qobject_cast<QLineEdit*>(watched);
    // Only unacceptable input is handled here, since for acceptable input QLineEdit emits
    // editingFinished itself and the listener would hear it twice.
    if (box && (watched == hoursEdit || watched == minutesEdit) && !box->hasAcceptableInput()) {
        const bool enter = e->type() == QEvent::KeyPress
                           && (static_cast<QKeyEvent*>(e)->key() == Qt::Key_Return
                               || static_cast<QKeyEvent*>(e)->key() == Qt::Key_Enter);
        // With "12" in the hours box, Enter emits once, and leaving the box emits again if the
        // text is still bad. The event isn't consumed, so the box handles it as usual.
        if (e->type() == QEvent::FocusOut || enter)
            emit editingFinished();
    }
    // In the other kinds helpButton is null and matches no watched object.
    if (watched == helpButton) {
        switch (e->type()) {
        case QEvent::HoverEnter:
            showTip();
            // Hover events end here; the focus events below go on, because the button needs them
            // for its own focus handling.
            return true;
        case QEvent::HoverLeave:
            if (tipWidget)
                tipWidget->hide();
            return true;
        // Keyboard users reach the explanation by focusing the button.
        case QEvent::FocusIn:
            showTip();
            break;
        case QEvent::FocusOut:
            if (tipWidget)
                tipWidget->hide();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, e);
}
