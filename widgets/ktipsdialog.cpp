#include "widgets/ktipsdialog.h"

#include "host/klitestyle.h"
#include "host/klitewidgets.h"
#include "shell/savrixcommon.h"
#include "widgets/kdialogbody.h"
#include "widgets/kfocusreturn.h"
#include "widgets/kfocusring.h"
#include "widgets/savrixlabel.h"
#include "window/kovixstyle.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QVBoxLayout>

// A name too long for a line has no place to wrap: it is cut in its middle with an
// ellipsis. Texts that may break anywhere (Chinese) and ordinary words are left alone.
static QString elideUnbreakable(const QString& text, const QFontMetrics& metrics, int width, bool* elided)
{
    QString shown;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
    int start = 0;
    while (start < text.size()) {
        int end = finder.toNextBoundary();
        if (end < 0 || end > text.size())
            end = text.size();
        const QString piece = text.mid(start, end - start);
        int kept = piece.size();
        while (kept > 0 && piece.at(kept - 1).isSpace())
            --kept;
        const QString word = piece.left(kept);
        if (metrics.horizontalAdvance(word) > width) {
            shown += metrics.elidedText(word, Qt::ElideMiddle, width) + piece.mid(kept);
            *elided = true;
        } else {
            shown += piece;
        }
        start = end;
    }
    return shown;
}

static QFont buttonFont()
{
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPixelSize(scaledPx(14));
    return font;
}

KTipsDialog::KTipsDialog(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setFixedSize(KLiteStyle::dpiScaledSize(380, 182));
    build();
    applyContent();
    shadow = new KLiteShadowBorder(this, this, false, scaledPx(15));
    // Made after the border, so it is destroyed after it.
    ovixStyle = new KOvixStyle(nullptr);
    ovixStyle->setParent(this);
    shadow->setStyle(ovixStyle);
    new KFocusReturn(this);
}

KTipsDialog::~KTipsDialog()
{
    // The buttons draw with the dialog's own style until they go (a focused button still
    // repaints on focus-out), so they must go before it.
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
}

void KTipsDialog::build()
{
    if (built)
        return;
    built = true;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(KLiteStyle::dpiScaledMargins(0, 22, 0, 22));
    layout->setSpacing(0);

    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(KLiteStyle::dpiScaledMargins(24, 0, 24, 0));
    titleRow->setSpacing(scaledPx(10));
    iconLabel = new QLabel(this);
    iconLabel->setObjectName(QStringLiteral("iconLabel"));
    iconLabel->setFixedSize(KLiteStyle::dpiScaledSize(24, 24));
    titleRow->addWidget(iconLabel);
    titleLabel = new QLabel(this);
    titleLabel->setObjectName(QStringLiteral("titleLabel"));
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    titleLabel->setFixedHeight(scaledPx(24));
    titleLabel->setStyleSheet(
        QStringLiteral("QLabel{font-family:'Microsoft YaHei';color: #191919;font-size:%1px;}")
            .arg(scaledPx(20)));
    titleRow->addWidget(titleLabel);
    titleRow->addStretch();
    closeButton = new KLiteButton(this);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setCursor(Qt::PointingHandCursor);
    closeButton->setIcon(makeIcon(QStringLiteral("close-normal;close-hover;close-click")));
    closeButton->setAccessibleName(tr("Close"));
    // Esc and the × both answer 0; the buttons keep Enter.
    closeButton->setAutoDefault(false);
    // The last stop of Tab, after the answers.
    closeButton->setFocusPolicy(Qt::TabFocus);
    connect(closeButton, &QPushButton::clicked, this, &KTipsDialog::onClose);
    titleRow->addWidget(closeButton);
    layout->addLayout(titleRow);

    auto* textRow = new QHBoxLayout;
    textRow->setContentsMargins(scaledPx(24), scaledPx(textTopMargin), scaledPx(24), 0);
    textRow->setSpacing(0);
    textLabel = new QLabel(this);
    textLabel->setObjectName(QStringLiteral("textLabel"));
    textLabel->setTextFormat(Qt::PlainText);
    textLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    textLabel->setWordWrap(true);
    textLabel->setStyleSheet(
        QStringLiteral("QLabel{font-family:'Microsoft YaHei';color: #666666;font-size:%1px;}")
            .arg(scaledPx(14)));
    textRow->addWidget(textLabel);
    layout->addLayout(textRow);
    layout->addStretch();

    buttonLayout = new QHBoxLayout;
    buttonLayout->setContentsMargins(KLiteStyle::dpiScaledMargins(24, 0, 24, 0));
    buttonLayout->setSpacing(scaledPx(10));
    buttonLayout->addStretch();
    layout->addLayout(buttonLayout);
}

QPushButton* KTipsDialog::makeButton(const QString& buttonText, int role, bool blue, bool focus,
                                     int width)
{
    auto* button = new QPushButton(buttonText, this);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(width, scaledPx(buttonHeight));
    const QString white = QStringLiteral(
        "QPushButton{background-color:#ffffff;color:#666666;font-family:'Microsoft "
        "YaHei';font-size:%1px;border-radius:%2px; border:1px solid "
        "#cccccc;}QPushButton:hover{background-color:#f2f2f2;color:#666666; border:1px solid "
        "#b2b2b2;}QPushButton:pressed{background-color:#e5e5e5;color:#333333; border:1px solid "
        "#999999;}");
    const QString blueLook = QStringLiteral(
        "QPushButton{background-color:#238DE1;color:#ffffff;font-family:'Microsoft "
        "YaHei';font-size:%1px;border-radius:%2px;}QPushButton:hover{background-color:#4CA8F1;}"
        "QPushButton:pressed{background-color:#117ACE;}");
    button->setStyleSheet((blue ? blueLook : white)
                              .arg(scaledPx(14))
                              .arg(scaledPx(4)));
    button->setProperty("tipsRole", role);
    button->setProperty("tipsLook", blue ? 1 : 0);
    if (focus)
        button->setFocus();
    roleButtons[role].append(button);
    connect(button, &QPushButton::clicked, this, &KTipsDialog::onClose, Qt::UniqueConnection);
    buttonLayout->addWidget(button);
    return button;
}

static int buttonWidth(const QString& text)
{
    return qMax(scaledPx(60), QFontMetrics(buttonFont()).horizontalAdvance(text) + scaledPx(24));
}

QPushButton* KTipsDialog::addButton(const QString& buttonText, int role, int look, bool focus)
{
    if (role < 0 || role >= 6)
        return nullptr;
    return makeButton(buttonText, role, look == 1, look == 1 || focus, buttonWidth(buttonText));
}

void KTipsDialog::setup(const QString& newTitle, const QString& newText, TipsButtons buttons,
                        const QIcon& newIcon, DefaultAnswer answer)
{
    icon = newIcon;
    title = newTitle;
    titleLabel->setText(title);
    titleLabel->setVisible(true);
    text = newText;
    textLabel->setText(text);
    if (buttons) {
        const struct
        {
            TipsButton flag;
            QString text;
            int role;
        } order[] = {{TipsYes, tr("Yes"), 0},
                     {TipsConfirm, tr("Confirm"), 2},
                     {TipsCancel, tr("Cancel"), 3},
                     {TipsNo, tr("No"), 1}};
        // Return takes the default answer, and the blue look and the focus show which it
        // is: the first button of its kind, else the first of all.
        const bool affirmative = answer == AffirmativeAnswer;
        TipsButtons chosen = buttons & (affirmative ? TipsButtons(TipsYes | TipsConfirm)
                                                    : TipsButtons(TipsCancel | TipsNo));
        QPushButton* defaultButton = nullptr;
        for (const auto& entry : order) {
            if (!buttons.testFlag(entry.flag))
                continue;
            const bool isDefault = !defaultButton && (chosen ? chosen.testFlag(entry.flag) : true);
            // 60 px unless a translation needs more.
            QPushButton* button = makeButton(entry.text, entry.role, isDefault, false, buttonWidth(entry.text));
            if (isDefault)
                defaultButton = button;
        }
        if (defaultButton) {
            defaultButton->setDefault(true);
            defaultButton->setFocus();
        }
    }
    applyContent();
}

void KTipsDialog::setTitle(const QString& newTitle)
{
    title = newTitle;
    titleLabel->setText(title);
    titleLabel->setVisible(true);
}

void KTipsDialog::setText(const QString& newText)
{
    text = newText;
    textLabel->setText(text);
}

QList<QWidget*> KTipsDialog::buttonsOfRole(int role) const
{
    if (role < 0 || role >= 6)
        return {};
    return roleButtons[role];
}

void KTipsDialog::applyContent()
{
    const QSize iconSize = KLiteStyle::dpiScaledSize(24, 24);
    iconLabel->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(iconSize));
    iconLabel->setVisible(!icon.isNull());
    headerHeight = iconLabel->isHidden() ? 0 : iconLabel->height();
    titleLabel->setText(title);
    titleLabel->setVisible(!title.isEmpty());
    if (headerHeight == 0 && !titleLabel->isHidden())
        headerHeight = titleLabel->height();
    textLabel->ensurePolished();
    bool elided = false;
    shownText = elideUnbreakable(text, QFontMetrics(textLabel->font()), width() - 2 * scaledPx(24), &elided);
    textLabel->setText(shownText);
    textLabel->setToolTip(elided ? SavrixLabel::plainToolTip(text) : QString());
    setWindowTitle(title);
    // A screen reader reads the question with the dialog's title.
    setAccessibleDescription(text);
    fitHeight();
}

void KTipsDialog::fitHeight()
{
    int height = scaledPx(22) + scaledPx(22) + headerHeight;
    // The style sheet's font only reaches the label once it is polished.
    textLabel->ensurePolished();
    const QFont font = textLabel->font();
    const QFontMetrics metrics(font);
    const int available = width() - 2 * scaledPx(24);
    // Count the lines the label will wrap the text into: each paragraph is laid out at the
    // label's width with its word wrap, so long words and line breaks are counted too.
    int lines = 0;
    if (!shownText.isEmpty()) {
        const QStringList paragraphs = shownText.split(QLatin1Char('\n'));
        for (const QString& paragraph : paragraphs) {
            QTextLayout layout(paragraph, font);
            QTextOption option;
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            layout.setTextOption(option);
            layout.beginLayout();
            int count = 0;
            for (QTextLine line = layout.createLine(); line.isValid();
                 line = layout.createLine()) {
                line.setLineWidth(available);
                ++count;
            }
            layout.endLayout();
            lines += qMax(1, count);
        }
    }
    height += scaledPx(textTopMargin) + lines * metrics.lineSpacing() + scaledPx(buttonAreaMargin)
              + scaledPx(buttonHeight);
    setFixedHeight(height);
}

void KTipsDialog::onClose()
{
    QObject* from = sender();
    if (from == closeButton) {
        done(0);
        return;
    }
    for (int role = 0; role < 6; ++role) {
        for (QWidget* button : qAsConst(roleButtons[role])) {
            if (button == from) {
                done(role);
                return;
            }
        }
    }
    done(-1);
}

int KTipsDialog::showTips(QWidget* parent, const QString& title, const QString& text,
                          TipsButtons buttons, const QIcon& icon, DefaultAnswer answer)
{
    KTipsDialog dialog(parent);
    dialog.setup(title, text, buttons, icon, answer);
    return dialog.exec();
}

void KTipsDialog::showEvent(QShowEvent* e)
{
    applyContent();
    // Tab goes through the answers in their order, the × last.
    QWidget* previous = nullptr;
    for (int i = 0; i < buttonLayout->count(); ++i) {
        QWidget* button = buttonLayout->itemAt(i)->widget();
        if (!button)
            continue;
        if (previous)
            setTabOrder(previous, button);
        previous = button;
    }
    if (previous)
        setTabOrder(previous, closeButton);
    KFocusRing::instance();
    QDialog::showEvent(e);
}

void KTipsDialog::mousePressEvent(QMouseEvent* e)
{
    const QPoint at = e->pos();
    if (at.x() >= 1 && at.x() <= width() - 1 && at.y() >= 1 && at.y() <= scaledPx(21)) {
        dragging = true;
        dragStart = e->globalPos();
    }
    QDialog::mousePressEvent(e);
}

void KTipsDialog::mouseMoveEvent(QMouseEvent* e)
{
    if (dragging && (e->buttons() & Qt::LeftButton)) {
        const QPoint offset = e->globalPos() - dragStart;
        if (offset.manhattanLength() > QApplication::startDragDistance()) {
            move(pos() + offset);
            dragStart = e->globalPos();
        }
    }
    QDialog::mouseMoveEvent(e);
}

void KTipsDialog::mouseReleaseEvent(QMouseEvent* e)
{
    dragging = false;
    QDialog::mouseReleaseEvent(e);
}

void KTipsDialog::paintEvent(QPaintEvent*)
{
    paintDialogBody(this, shadow);
}

void KTipsDialog::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange && closeButton)
        closeButton->setAccessibleName(tr("Close"));
    QDialog::changeEvent(e);
}
