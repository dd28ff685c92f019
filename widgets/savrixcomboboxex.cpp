#include "widgets/savrixcomboboxex.h"

#include "host/klitestyle.h"
#include "shell/savrixcommon.h"
#include "widgets/kbackuplistitemwidget.h"
#include "widgets/savrixcombobox.h"
#include "widgets/savrixlineedit.h"
#include "widgets/savrixpictureboxex.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QListWidget>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Row widgets kept for reuse beyond those in use; more are deleted.
constexpr int kMaxSpareRows = 48;

void paintBoxBorder(QWidget* box)
{
    QPainter p(box);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(QStringLiteral("#d6d6d6")));
    p.setBrush(Qt::NoBrush);
    const qreal radius = KLiteStyle::dpiScaled(4);
    p.drawRoundedRect(QRectF(box->rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

// The box's border drawn over its parts: drawn beneath them, the line edit and the
// underline covered it in places.
class BoxBorder : public QWidget
{
public:
    explicit BoxBorder(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override { paintBoxBorder(this); }
};
}

// Paints a suggestion row's background only (its widget shows name and picture), gives
// every row the same size, and hands row widgets the list lets go back to the box.
class SuggestionDelegate : public QStyledItemDelegate
{
public:
    SuggestionDelegate(SavrixComboboxEx* owner, QObject* parent)
        : QStyledItemDelegate(parent), box(owner)
    {
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        opt.text.clear();
        opt.icon = QIcon();
        opt.features &= ~(QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration);
        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return box ? QSize(box->width(), box->rowHeight()) : QSize();
    }

    void destroyEditor(QWidget* editor, const QModelIndex& index) const override
    {
        auto* row = qobject_cast<KBackupListItemWidget*>(editor);
        if (box && row)
            box->recycleRow(row);
        else
            QStyledItemDelegate::destroyEditor(editor, index);
    }

    SavrixComboboxEx* box = nullptr;
};

SavrixComboboxEx::SavrixComboboxEx(QWidget* parent, const QImage& search, const QImage& clear)
    : QWidget(parent), searchImage(search), clearImage(clear)
{
    setFixedSize(KLiteStyle::dpiScaledSize(304, 32));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(KLiteStyle::dpiScaledMargins(10, 0, 10, 0));
    row->setSpacing(0);
    outer->addLayout(row);

    lineEdit = new SavrixLineEdit(this);
    lineEdit->setObjectName(QStringLiteral("lineEdit"));
    lineEdit->setFixedSize(width() - scaledPx(35), height() - 2);
    // Light grey only for the hint: a searched text stays dark, so that it does not read as
    // a hint while the list shows what it found.
    lineEdit->setStyleSheet(
        QStringLiteral("QLineEdit {border:none;color:#b3b3b3;font-size:%1px;font-family:'Microsoft "
                       "YaHei';}QLineEdit[hint=\"false\"]{color:#333333;}"
                       "QLineEdit:focus{color:#333333;}")
            .arg(scaledPx(12)));
    lineEdit->setProperty("hint", true);
    connect(lineEdit, &QLineEdit::textChanged, this, &SavrixComboboxEx::updateTextLook);
    connect(lineEdit, &SavrixLineEdit::mouseRelease, this,
            &SavrixComboboxEx::onLineEditMouseRelease);
    connect(lineEdit, &QLineEdit::textEdited, this, &SavrixComboboxEx::onTextEdited);
    connect(lineEdit, &QLineEdit::returnPressed, this, &SavrixComboboxEx::onSearchBtnClicked);
    lineEdit->setAccessibleName(tr("Search backup files"));
    // The keyboard's focus ring goes round the whole box, magnifier included.
    lineEdit->setProperty("savrixFocusRingAroundParent", true);
    row->addWidget(lineEdit);

    searchButton = new SavrixPictureBoxEx(this);
    searchButton->setObjectName(QStringLiteral("searchButton"));
    searchButton->setNormalImage(searchImage);
    connect(searchButton, &SavrixPictureBoxEx::clicked, this,
            &SavrixComboboxEx::onSearchBtnClicked);
    searchButton->setAccessibleName(tr("Search"));
    searchButton->setFocusPolicy(Qt::TabFocus);
    searchButton->setProperty("savrixFocusRingAroundParent", true);
    row->addWidget(searchButton);
    row->addStretch();
    row->addSpacing(1);

    // Parentless until its style sheet is on: set under an ancestor that has a sheet of its
    // own (the window's page stack), it never reaches the suggestions' scroll bar.
    combo = new SavrixCombobox;
    combo->setObjectName(QStringLiteral("combo"));
    // One pixel high: only its underline shows; it is there for its popup.
    combo->setFixedSize(width(), scaledPx(1));
    combo->setEditable(true);
    // The one-pixel underline is no stop for Tab; the suggestions are reached by typing.
    combo->setFocusPolicy(Qt::NoFocus);
    combo->lineEdit()->setFocusPolicy(Qt::NoFocus);
    combo->setAccessibleName(tr("Suggestions"));
    combo->lineEdit()->setAccessibleName(tr("Suggestions"));
    list = new QListWidget;
    list->setObjectName(QStringLiteral("suggestions"));
    list->setAccessibleName(tr("Suggestions"));
    combo->setModel(list->model());
    combo->setView(list);
    list->setUniformItemSizes(true);
    delegate = new SuggestionDelegate(this, list);
    combo->setItemDelegate(delegate);
    connect(list->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &SavrixComboboxEx::makeRowsInSight);
    connect(combo, &SavrixCombobox::popupShownChanged, this,
            &SavrixComboboxEx::onPopupShownChanged);
    QWidget* popup = list->window();
    popup->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    // Typing goes on in the line edit while the suggestions show.
    popup->setAttribute(Qt::WA_ShowWithoutActivating);
    combo->setMaxVisibleItems(7);
    combo->setStyleSheet(
        QStringLiteral(
            "QComboBox {border:solid #d6d6d6; border-width:0 0 1px 0;}QComboBox "
            "QAbstractItemView{border:1px solid "
            "#d6d6d6;border-radius:4px;selection-color:#999999;}QComboBox::drop-down{border:none; "
            "width:%2px;}QComboBox::down-arrow{image: url(%3);}QListWidget::Item{padding-top:1px; "
            "padding-bottom:1px; "
            "}QListWidget::Item:hover{background:#dee8f9;}QListWidget::Item:selected{background:#"
            "bbcdeb}QScrollBar:vertical{width:7px;margin-right:1px;background:#ffffff;}QScrollBar:"
            ":handle:vertical{background:#d9d9d9; "
            "min-height:30px;border-radius:3px}QScrollBar::handle:vertical:hover{background:#"
            "d9d9d9;}QScrollBar::handle:vertical:press{background:#d9d9d9;}QScrollBar::add-page:"
            "vertical,QScrollBar::sub-page:vertical{background:#ffffff;border-radius:3px}"
            "QScrollBar::add-line:vertical{height:1px; border:none;subcontrol-position: "
            "bottom;}QScrollBar::sub-line:vertical{height:1px; border:none;subcontrol-position: "
            "top;}")
            .arg(scaledPx(16))
            .arg(iconPath(QStringLiteral("dropdown"))));
    combo->setParent(this);
    QEvent polish(QEvent::Polish);
    QApplication::sendEvent(list, &polish);
    connect(combo, QOverload<int>::of(&QComboBox::activated), this,
            &SavrixComboboxEx::onActivated);
    // After the combo box's own filter: the box sees these keys first.
    lineEdit->installEventFilter(this);
    list->installEventFilter(this);
    outer->addWidget(combo);
    outer->addStretch();

    auto* border = new BoxBorder(this);
    border->setObjectName(QStringLiteral("border"));
    border->setGeometry(rect());
    border->raise();
}

SavrixComboboxEx::~SavrixComboboxEx()
{
    // The list goes after this body; the rows it lets go then are no longer ours to keep.
    delegate->box = nullptr;
    qApp->removeEventFilter(this);
}

int SavrixComboboxEx::rowHeight() const
{
    return scaledPx(32);
}

void SavrixComboboxEx::addItem(QWidget* itemWidget)
{
    auto* source = qobject_cast<KBackupListItemWidget*>(itemWidget);
    if (!source) {
        if (itemWidget)
            itemWidget->deleteLater();
        return;
    }
    addItem(source->itemText(), source->itemImage(), source->itemCategory());
    source->hide();
    source->setParent(list->viewport());
    recycleRow(source);
}

void SavrixComboboxEx::addItem(const QString& itemText, const QImage& image, int category)
{
    items.append({itemText, itemText.toCaseFolded(), image, category});
    listStale = true;
    // An open popup follows a refill of the suggestions once it is complete.
    if (combo->isPopupShown() && !refilterQueued) {
        refilterQueued = true;
        QTimer::singleShot(0, this, [this] {
            refilterQueued = false;
            if (!listStale || !combo->isPopupShown())
                return;
            QString typed = lineEdit->text();
            if (typed == lineEdit->hintText)
                typed.clear();
            filterItems(typed);
        });
    }
}

void SavrixComboboxEx::clearItems()
{
    list->clear();
    items.clear();
    shownRows.clear();
    listStale = false;
}

QString SavrixComboboxEx::suggestionText(int index) const
{
    return index >= 0 && index < items.size() ? items.at(index).text : QString();
}

QString SavrixComboboxEx::shownText(int row) const
{
    if (row < 0 || row >= shownRows.size() || row >= list->count())
        return QString();
    return items.at(shownRows.at(row)).text;
}

void SavrixComboboxEx::recycleRow(KBackupListItemWidget* row)
{
    row->hide();
    if (spareRows.size() < kMaxSpareRows && !spareRows.contains(row))
        spareRows.append(row);
    else if (!spareRows.contains(row))
        row->deleteLater();
}

void SavrixComboboxEx::fillList(const QVector<int>& rows)
{
    shownRows = rows;
    listStale = false;
    list->clear();
    QStringList names;
    names.reserve(rows.size());
    for (int index : rows)
        names.append(items.at(index).text);
    // One insertion for all rows; the names are there for item queries, the delegate
    // leaves their painting to the row widgets.
    list->addItems(names);
}

void SavrixComboboxEx::makeRowsInSight()
{
    const int count = qMin(list->count(), shownRows.size());
    if (count == 0)
        return;
    const int inSight = qMax(combo->maxVisibleItems(), list->viewport()->height() / rowHeight() + 1);
    const QModelIndex top = list->indexAt(QPoint(1, 1));
    const int first = top.isValid() ? top.row() : 0;
    const int last = qMin(count - 1, first + 2 * inSight);
    for (int row = qMax(0, first - inSight); row <= last; ++row) {
        QListWidgetItem* item = list->item(row);
        if (list->itemWidget(item))
            continue;
        const Suggestion& shown = items.at(shownRows.at(row));
        KBackupListItemWidget* widget = nullptr;
        if (spareRows.isEmpty()) {
            widget = new KBackupListItemWidget(list->viewport(), shown.text, shown.image,
                                               shown.category);
        } else {
            widget = spareRows.takeLast();
            widget->setContent(shown.text, shown.image, shown.category);
        }
        list->setItemWidget(item, widget);
    }
}

void SavrixComboboxEx::filterItems(const QString& filter)
{
    // One pass over the names; the folded forms were made when the names came.
    const QString folded = filter.toCaseFolded();
    // A name typed with its extension ("report.docx") matches the documents of that kind
    // whose names, with it, hold the text.
    const int dot = folded.lastIndexOf(QLatin1Char('.'));
    const QString suffix = dot >= 0 ? folded.mid(dot + 1) : QString();
    const int suffixCategory = suffix.isEmpty() ? 0 : fileType(suffix);
    const QString dottedSuffix = QLatin1Char('.') + suffix;
    QVector<int> rows;
    rows.reserve(items.size());
    for (int i = 0; i < items.size(); ++i) {
        const Suggestion& item = items.at(i);
        if (folded.isEmpty() || item.folded.contains(folded)
            || (suffixCategory != 0 && item.category == suffixCategory
                && (item.folded + dottedSuffix).contains(folded)))
            rows.append(i);
    }
    list->scrollToTop();
    if (listStale || rows != shownRows || list->count() != rows.size())
        fillList(rows);
    // An open popup is fitted to the rows that are left; with none left it closes, as an
    // empty frame under the box would say nothing.
    if (combo->isPopupShown()) {
        if (list->count() > 0)
            combo->showPopup();
        else
            combo->hidePopup();
    }
    makeRowsInSight();
}

void SavrixComboboxEx::setText(const QString& newText, bool asHint)
{
    if (asHint) {
        lineEdit->hintText = newText;
        lineEdit->currentText = newText;
    }
    lineEdit->setText(newText);
    updateTextLook();
}

QString SavrixComboboxEx::text() const
{
    return lineEdit ? lineEdit->text() : QString();
}

void SavrixComboboxEx::pickSuggestion(const QWidget* row)
{
    for (int i = 0; i < list->count(); ++i) {
        if (list->itemWidget(list->item(i)) == row) {
            combo->hidePopup();
            onActivated(i);
            return;
        }
    }
}

bool SavrixComboboxEx::isPopupShown() const
{
    return combo->isPopupShown();
}

void SavrixComboboxEx::onLineEditMouseRelease()
{
    if (!lineEdit->hintText.isEmpty() && lineEdit->text() == lineEdit->hintText)
        lineEdit->clear();
    if (!combo->isPopupShown()) {
        // The suggestions match what the box holds, as they do while typing.
        filterItems(lineEdit->text());
        if (list->count() > 0)
            combo->showPopup();
    }
}

bool SavrixComboboxEx::showsHint() const
{
    return lineEdit->text().isEmpty() || lineEdit->text() == lineEdit->hintText;
}

void SavrixComboboxEx::updateTextLook()
{
    const bool hint = showsHint();
    if (lineEdit->property("hint").toBool() == hint)
        return;
    lineEdit->setProperty("hint", hint);
    lineEdit->style()->unpolish(lineEdit);
    lineEdit->style()->polish(lineEdit);
}

void SavrixComboboxEx::onTextEdited(QString newText)
{
    filterItems(newText);
    if (!combo->isPopupShown() && list->count() > 0)
        combo->showPopup();
}

void SavrixComboboxEx::onSearchBtnClicked()
{
    combo->hidePopup();
    QString search = lineEdit->text();
    if (search == lineEdit->hintText)
        search.clear();
    emit searchFiles(search, CategoryAll);
}

void SavrixComboboxEx::onActivated(int index)
{
    // The row's suggestion, whether or not its widget exists yet.
    if (index < 0 || index >= shownRows.size() || index >= list->count())
        return;
    const Suggestion& chosen = items.at(shownRows.at(index));
    lineEdit->setText(chosen.text);
    emit searchFiles(lineEdit->text(), FileInfoCategory(chosen.category));
}

void SavrixComboboxEx::onLineEditingFinished()
{
    if (lineEdit->text().isEmpty())
        lineEdit->setText(lineEdit->hintText);
    combo->hidePopup();
    lineEdit->clearFocus();
}

void SavrixComboboxEx::onPopupShownChanged(bool shown)
{
    // While the suggestions show, the box watches the application's clicks and keys, as a
    // combo box popup does: Escape or a click elsewhere closes them.
    if (shown) {
        qApp->installEventFilter(this);
        makeRowsInSight();
    } else {
        if (!swallowClick)
            qApp->removeEventFilter(this);
        if (focusInSuggestions)
            leaveSuggestions();
    }
}

void SavrixComboboxEx::enterSuggestions()
{
    if (!combo->isPopupShown()) {
        QString typed = lineEdit->text();
        if (!lineEdit->hintText.isEmpty() && typed == lineEdit->hintText) {
            lineEdit->clear();
            typed.clear();
        }
        filterItems(typed);
        if (list->count() > 0)
            combo->showPopup();
    }
    if (!combo->isPopupShown() || list->count() == 0)
        return;
    focusInSuggestions = true;
    // The popup shows without taking the keyboard, so that typing goes on in the box.
    QWidget* popup = list->window();
    popup->activateWindow();
    list->setFocus(Qt::TabFocusReason);
    // Set anew, so that a screen reader hears the first suggestion.
    list->setCurrentRow(-1);
    list->setCurrentRow(0);
}

void SavrixComboboxEx::leaveSuggestions()
{
    focusInSuggestions = false;
    window()->activateWindow();
    lineEdit->setFocus(Qt::TabFocusReason);
}

bool SavrixComboboxEx::handleSuggestionKey(QObject* watched, QKeyEvent* e)
{
    const bool plain = e->modifiers() == Qt::NoModifier || e->modifiers() == Qt::KeypadModifier;
    if (!plain)
        return false;
    if (watched == lineEdit && e->key() == Qt::Key_Down) {
        enterSuggestions();
        return true;
    }
    if (watched != list || !combo->isPopupShown())
        return false;
    if (e->key() == Qt::Key_Up && list->currentRow() <= 0) {
        leaveSuggestions();
        return true;
    }
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // As a click on the row: the suggestions close and the search runs.
        const int row = list->currentRow();
        if (row < 0)
            return true;
        combo->hidePopup();
        onActivated(row);
        return true;
    }
    return false;
}

bool SavrixComboboxEx::isOwnClick(const QWidget* receiver, const QPoint& globalPos) const
{
    // By the place, not the receiver: a click that the box's parts ignore travels on to
    // the widgets beneath it.
    const QWidget* top = receiver->window();
    if (top == list->window())
        return true;
    return top == window() && QRect(mapToGlobal(QPoint(0, 0)), size()).contains(globalPos);
}

bool SavrixComboboxEx::eventFilter(QObject* watched, QEvent* e)
{
    // The window system's own objects see every event first; only widgets decide.
    if (watched == this || !watched->isWidgetType())
        return QWidget::eventFilter(watched, e);
    if (e->type() == QEvent::KeyPress && handleSuggestionKey(watched, static_cast<QKeyEvent*>(e)))
        return true;
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (combo->isPopupShown()
            && !isOwnClick(static_cast<QWidget*>(watched),
                           static_cast<QMouseEvent*>(e)->globalPos())) {
            const bool onThisWindow = static_cast<QWidget*>(watched)->window() == window();
            swallowClick = onThisWindow;
            // What lies beneath the suggestions on this window takes no click from the
            // one that closes them; that click ends the editing, as any click beside the
            // box does.
            if (onThisWindow) {
                onLineEditingFinished();
                return true;
            }
            combo->hidePopup();
        }
        break;
    case QEvent::MouseButtonRelease:
        if (swallowClick) {
            swallowClick = false;
            if (!combo->isPopupShown())
                qApp->removeEventFilter(this);
            return true;
        }
        break;
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
        if (combo->isPopupShown() && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
            const QWidget* target = static_cast<QWidget*>(watched)->window();
            if (target == window() || target == list->window()) {
                e->accept();
                if (e->type() == QEvent::KeyPress)
                    combo->hidePopup();
                return true;
            }
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, e);
}

void SavrixComboboxEx::paintEvent(QPaintEvent*)
{
    paintBoxBorder(this);
}
