#include "widgets/ktextlabel.h"

#include <QPainter>
#include <QPicture>
#include <QStyle>
#include <QStyleOption>
#include <QTextLine>

#include <algorithm>

namespace {

// What QPainter::drawText lays out as one plain line of left-to-right text: no line
// breaks, tabs, control characters or length variants, nothing that bidi reorders.
bool isOneLine(const QString& text)
{
    return std::none_of(text.cbegin(), text.cend(), [](QChar c) {
        if (c.unicode() < 0x20 || c.unicode() == 0x9c || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator)
            return true;
        switch (c.direction()) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirAN:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirLRE:
        case QChar::DirLRO:
        case QChar::DirPDF:
        case QChar::DirRLI:
        case QChar::DirLRI:
        case QChar::DirFSI:
        case QChar::DirPDI:
            return true;
        default:
            return false;
        }
    });
}

} // namespace

KTextLabel::KTextLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

KTextLabel::~KTextLabel() = default;

bool KTextLabel::isPlainLine() const
{
    const Qt::Alignment align = alignment();
    return textFormat() == Qt::PlainText && !wordWrap() && !buddy() && !hasScaledContents()
        && pixmap(Qt::ReturnByValue).isNull() && picture(Qt::ReturnByValue).isNull()
        && !movie() && margin() == 0 && indent() < 0 && frameWidth() == 0
        && contentsMargins().isNull() && !(align & (Qt::AlignRight | Qt::AlignJustify))
        && !(textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                       | Qt::TextEditable))
        && layoutDirection() == Qt::LeftToRight && !text().isEmpty() && isOneLine(text());
}

// The layout QPainter::drawText makes for one line: a line as wide as it likes, at the
// top, its height the font's ascent and descent.
const QTextLayout* KTextLabel::line() const
{
    if (!isPlainLine())
        return nullptr;
    const QString current = text();
    const QFont currentFont = font();
    if (layout && layoutText == current && layoutFont == currentFont
        && layoutFont.resolve() == currentFont.resolve())
        return layout.get();
    layoutText = current;
    layoutFont = currentFont;
    layout = std::make_unique<QTextLayout>(current, currentFont, const_cast<KTextLabel*>(this));
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setAlignment(Qt::AlignLeft);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    textWidth = 0;
    textHeight = 0;
    layout->beginLayout();
    QTextLine textLine = layout->createLine();
    if (textLine.isValid()) {
        textLine.setLineWidth(0x01000000);
        textLine.setPosition(QPointF(0, 0));
        textHeight = textLine.ascent() + textLine.descent();
        textWidth = textLine.naturalTextWidth();
    }
    layout->endLayout();
    return layout.get();
}

QSize KTextLabel::minimumSizeHint() const
{
    ensurePolished();
    if (!line())
        return QLabel::minimumSizeHint();
    return QRectF(0, 0, textWidth, textHeight).toAlignedRect().size().expandedTo(minimumSize());
}

QSize KTextLabel::sizeHint() const
{
    ensurePolished();
    if (!line())
        return QLabel::sizeHint();
    return minimumSizeHint();
}

void KTextLabel::paintEvent(QPaintEvent* e)
{
    // A disabled text may be etched by the style: that is QLabel's own paint.
    const QTextLayout* laidOut = isEnabled() ? line() : nullptr;
    if (!laidOut) {
        QLabel::paintEvent(e);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    // Placed and coloured as QLabel's paint through the style places and colours the same
    // line. Its contents are the whole label (no frame, no margins), so the widget's own
    // bounds clip the text as QLabel's clip would.
    const QRectF rect(contentsRect());
    const Qt::Alignment align = alignment();
    qreal y = 0;
    if (align & Qt::AlignBottom)
        y = rect.height() - textHeight;
    else if (align & Qt::AlignVCenter)
        y = (rect.height() - textHeight) / 2;
    QStyleOption option;
    option.initFrom(this);
    painter.setPen(QPen(option.palette.brush(foregroundRole()), painter.pen().widthF()));
    const QTextLine textLine = laidOut->lineAt(0);
    const qreal x = align & Qt::AlignHCenter ? (rect.width() - textLine.horizontalAdvance()) / 2 : 0;
    textLine.draw(&painter, QPointF(rect.x() + x, rect.y() + y));
}
