#include "widgets/savrixcomboboxex.h"

#include "host/klitestyle.h"
#include "shell/savrixcommon.h"
#include "widgets/kbackuplistitemwidget.h"
#include "widgets/savrixcombobox.h"
#include "widgets/savrixlineedit.h"
#include "widgets/savrixpictureboxex.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPainter>
#include <QVBoxLayout>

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
    lineEdit->setStyleSheet(
        QStringLiteral("QLineEdit {border:none;color:#b3b3b3;font-size:%1px;font-family:'Microsoft "
                       "YaHei';}QLineEdit:focus{color:#333333;}")
            .arg(scaledPx(12)));
    connect(lineEdit, &SavrixLineEdit::mouseRelease, this,
            &SavrixComboboxEx::onLineEditMouseRelease);
    connect(lineEdit, &QLineEdit::textEdited, this, &SavrixComboboxEx::onTextEdited);
    connect(lineEdit, &QLineEdit::returnPressed, this, &SavrixComboboxEx::onSearchBtnClicked);
    lineEdit->setAccessibleName(tr("Search backup files"));
    row->addWidget(lineEdit);

    searchButton = new SavrixPictureBoxEx(this);
    searchButton->setObjectName(QStringLiteral("searchButton"));
    searchButton->setNormalImage(searchImage);
    connect(searchButton, &SavrixPictureBoxEx::clicked, this,
            &SavrixComboboxEx::onSearchBtnClicked);
    searchButton->setAccessibleName(tr("Search"));
    searchButton->setFocusPolicy(Qt::TabFocus);
    row->addWidget(searchButton);
    row->addStretch();
    row->addSpacing(1);

    combo = new SavrixCombobox(this);
    combo->setObjectName(QStringLiteral("combo"));
    // Only the bottom border shows, as the box's underline.
    combo->setFixedSize(width(), scaledPx(1));
    combo->setEditable(true);
    // The one-pixel underline is no stop for Tab; the suggestions are reached by typing.
    combo->setFocusPolicy(Qt::NoFocus);
    combo->lineEdit()->setFocusPolicy(Qt::NoFocus);
    combo->setAccessibleName(tr("Suggestions"));
    combo->lineEdit()->setAccessibleName(tr("Suggestions"));
    list = new QListWidget(this);
    list->setObjectName(QStringLiteral("suggestions"));
    list->setAccessibleName(tr("Suggestions"));
    combo->setModel(list->model());
    combo->setView(list);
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
    QEvent polish(QEvent::Polish);
    QApplication::sendEvent(list, &polish);
    connect(combo, QOverload<int>::of(&QComboBox::activated), this,
            &SavrixComboboxEx::onActivated);
    outer->addWidget(combo);
    outer->addStretch();
}

void SavrixComboboxEx::addItem(QWidget* itemWidget)
{
    auto* row = new QListWidgetItem(list);
    row->setSizeHint(QSize(width(), scaledPx(32)));
    list->setItemWidget(row, itemWidget);
    if (auto* source = qobject_cast<KBackupListItemWidget*>(itemWidget)) {
        row->setData(Qt::AccessibleTextRole, source->itemText());
        auto* copy = new KBackupListItemWidget(this, source->itemText(), source->itemImage(),
                                               source->itemCategory());
        copy->hide();
        items.append(copy);
    }
}

void SavrixComboboxEx::clearItems()
{
    list->clear();
    qDeleteAll(items);
    items.clear();
}

void SavrixComboboxEx::appendRow(KBackupListItemWidget* source)
{
    auto* row = new QListWidgetItem(list);
    row->setSizeHint(QSize(width(), scaledPx(32)));
    // The row widget paints the name; screen readers read it from the item.
    row->setData(Qt::AccessibleTextRole, source->itemText());
    list->setItemWidget(row, new KBackupListItemWidget(nullptr, source->itemText(),
                                                       source->itemImage(),
                                                       source->itemCategory()));
}

void SavrixComboboxEx::filterItems(const QString& filter)
{
    list->scrollToTop();
    list->clear();
    for (KBackupListItemWidget* copy : qAsConst(items)) {
        if (filter.isEmpty() || copy->itemText().contains(filter, Qt::CaseInsensitive))
            appendRow(copy);
    }
    // An open popup is fitted to the rows that are left.
    if (combo->isPopupShown() && list->count() > 0)
        combo->showPopup();
}

void SavrixComboboxEx::setText(const QString& newText, bool asHint)
{
    if (asHint) {
        lineEdit->hintText = newText;
        lineEdit->currentText = newText;
    }
    lineEdit->setText(newText);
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
        filterItems(QString());
        combo->showPopup();
    }
}

void SavrixComboboxEx::onTextEdited(QString newText)
{
    if (!combo->isPopupShown())
        combo->showPopup();
    filterItems(newText);
    // A list that an earlier miss left empty could not open; the filter may have filled it.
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
    auto* chosen = qobject_cast<KBackupListItemWidget*>(list->itemWidget(list->item(index)));
    if (!chosen)
        return;
    lineEdit->setText(chosen->itemText());
    emit searchFiles(lineEdit->text(), FileInfoCategory(chosen->itemCategory()));
}

void SavrixComboboxEx::onLineEditingFinished()
{
    if (lineEdit->text().isEmpty())
        lineEdit->setText(lineEdit->hintText);
    combo->hidePopup();
    lineEdit->clearFocus();
}

void SavrixComboboxEx::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(QStringLiteral("#d6d6d6")));
    p.setBrush(Qt::NoBrush);
    const qreal radius = KLiteStyle::dpiScaled(4);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}
