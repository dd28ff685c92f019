// Every page of the window in each of its states, and the upload dialog in each of its
// own, both languages, four scales: no text of a visible label, button or link is cut, by
// its own widget or by its window, and each keeps a margin from the window's edge (a text
// may be elided when its tooltip holds it). Every font size is one Qt takes.

#include "host/kcoreapplication.h"
#include "host/standin/vornseams.h"
#include "host/standin/klitestyleseams.h"
#include "host/standin/kcoreapplicationseams.h"
#include "host/klitestyle.h"
#include "host/standin/kscriptedcloudservice.h"
#include "host/savrixhelper.h"
#include "host/ksettings.h"
#include "host/vorn.h"
#include "shell/backupcenterpagetype.h"
#include "shell/platform.h"
#include "shell/savrixmanagerinstance.h"
#include "shell/savrixobject.h"
#include "tests/common/savrixtestmain.h"
#include "window/savrixwindow.h"
#include "cloudbackup/kfilechooser.h"
#include "crashrecover/kcrashrecovertreeitemwidget.h"
#include "cloudbackup/kuploadcloudfilesdialog.h"
#include "cloudbackup/kuploadfinishedwidget.h"
#include "cloudbackup/kuploadingwidget.h"
#include "tests/common/modalhelper.h"
#include "widgets/savrixtextbuttonex.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTextDocument>
#include <QtTest>

namespace {

enum State {
    Plain, LocalOff, BothOn, SignedIn, Finished, LongDrive,
    // The pointer over a crash recovery row: of a short name, of a long one.
    ShortNameHovered, LongNameHovered,
    // The upload dialog over the cloud page: its progress, then its summary.
    Uploading, Uploaded, RoamingStarted, PartlyStored, Cancelled, ThousandStored
};

bool isUpload(int state)
{
    return state >= Uploading;
}

// Qt takes no font size of a fraction of a pixel, in a style sheet or in rich text: the
// text falls back to the default font.
QString fractionalFontSize(const QString& styled)
{
    static const QRegularExpression size(QStringLiteral("font-size\\s*:\\s*(\\d*\\.\\d+)\\s*px"));
    const QRegularExpressionMatch match = size.match(styled);
    return match.hasMatch() ? match.captured(1) : QString();
}

// The room the text of w needs and where it is drawn, in w's coordinates; an empty rect
// for a widget that shows no text.
struct TextBox
{
    QRect drawn;
    int neededWidth = 0;
    int neededHeight = 0;
    QRect room;
    bool elided = false;
};

int plainWidth(const QFontMetrics& metrics, const QString& text)
{
    int width = 0;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& line : lines)
        width = qMax(width, metrics.horizontalAdvance(line));
    return width;
}

QRect aligned(const QRect& room, int width, int height, Qt::Alignment alignment)
{
    const QSize size(qMin(width, room.width()), qMin(height, room.height()));
    return QStyle::alignedRect(Qt::LeftToRight, alignment, size, room);
}

TextBox labelText(QLabel* label)
{
    TextBox box;
    const QString text = label->text();
    if (text.trimmed().isEmpty() || !label->pixmap(Qt::ReturnByValue).isNull() || label->movie())
        return box;
    box.room = label->contentsRect().marginsRemoved(QMargins(label->margin(), label->margin(),
                                                              label->margin(), label->margin()));
    const bool rich = label->textFormat() == Qt::RichText
        || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    QString shown = text;
    // One line is as tall as its font: only a wrapped text can run out of height.
    box.neededHeight = qMin(label->fontMetrics().height(), box.room.height());
    if (label->wordWrap()) {
        box.neededWidth = box.room.width();
        box.neededHeight = label->heightForWidth(label->width()) - (label->height() - box.room.height());
    } else if (rich) {
        QTextDocument document;
        document.setDefaultFont(label->font());
        document.setDocumentMargin(0);
        document.setHtml(text);
        shown = document.toPlainText();
        box.neededWidth = qCeil(document.idealWidth());
    } else {
        box.neededWidth = plainWidth(label->fontMetrics(), text);
    }
    if (rich) {
        QTextDocument document;
        document.setHtml(text);
        shown = document.toPlainText();
    }
    box.elided = shown.contains(QChar(0x2026));
    box.drawn = aligned(box.room, box.neededWidth, box.neededHeight, label->alignment());
    return box;
}

TextBox buttonText(QAbstractButton* button)
{
    TextBox box;
    const QString text = button->text().remove(QLatin1Char('&'));
    if (text.trimmed().isEmpty())
        return box;
    const QFontMetrics metrics(button->font());
    box.room = button->rect();
    box.neededHeight = qMin(metrics.height(), box.room.height());
    if (button->hasHeightForWidth()) {
        // A text that wraps: as high as the width it was given needs.
        box.neededWidth = box.room.width();
        box.neededHeight = button->heightForWidth(button->width());
        box.drawn = box.room;
    } else if (qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button)) {
        // Indicator, spacing and text: what the style asks for.
        box.neededWidth = button->sizeHint().width();
        box.drawn = aligned(box.room, box.neededWidth, box.neededHeight, Qt::AlignLeft | Qt::AlignVCenter);
    } else {
        const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
        box.neededWidth = metrics.horizontalAdvance(text) + icon;
        box.drawn = aligned(box.room, box.neededWidth, box.neededHeight, Qt::AlignCenter);
    }
    box.elided = text.contains(QChar(0x2026));
    return box;
}

QString describe(const QWidget* widget, const QString& text)
{
    return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(widget->metaObject()->className()),
                                           text.left(60));
}

bool insideAScrolledList(const QWidget* widget)
{
    for (const QWidget* up = widget->parentWidget(); up; up = up->parentWidget()) {
        if (qobject_cast<const QAbstractItemView*>(up))
            return true;
    }
    return false;
}

// What is wrong with the texts of the window, one line each.
QStringList cutTexts(QWidget* window, int margin)
{
    QStringList faults;
    // The body inside the shadow margins, which the window's layout keeps clear.
    const QRect whole = window->layout() ? window->layout()->contentsRect() : window->rect();
    const QRect body = whole.adjusted(margin, margin, -margin, -margin);
    const QList<QWidget*> widgets = window->findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        if (!widget->isVisible() || widget->window() != window)
            continue;
        const QString richText = qobject_cast<QLabel*>(widget) ? static_cast<QLabel*>(widget)->text() : QString();
        for (const QString& styled : {widget->styleSheet(), richText}) {
            const QString fraction = fractionalFontSize(styled);
            if (!fraction.isEmpty())
                faults.append(describe(widget, richText) + QStringLiteral(": font-size %1px is not taken").arg(fraction));
        }
        TextBox box;
        QString text;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            box = labelText(label);
            text = label->text();
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            box = buttonText(button);
            text = button->text();
        }
        if (box.drawn.isEmpty())
            continue;
        const QString what = describe(widget, text);
        if (box.elided) {
            bool toolTip = false;
            for (const QWidget* up = widget; up && up != window && !toolTip; up = up->parentWidget())
                toolTip = !up->toolTip().isEmpty();
            if (!toolTip)
                faults.append(what + QStringLiteral(": elided without a tooltip"));
        } else if (box.neededWidth > box.room.width() + 1 || box.neededHeight > box.room.height() + 1) {
            faults.append(what + QStringLiteral(": needs %1 x %2, has %3 x %4")
                                     .arg(box.neededWidth).arg(box.neededHeight)
                                     .arg(box.room.width()).arg(box.room.height()));
            continue;
        }
        // Rows of a list scroll under its edge on purpose.
        if (insideAScrolledList(widget))
            continue;
        const QRect inWindow = box.drawn.translated(widget->mapTo(window, QPoint(0, 0)));
        for (QWidget* up = widget->parentWidget(); up && up != window; up = up->parentWidget()) {
            const QRect upRect(up->mapTo(window, QPoint(0, 0)), up->size());
            if (!upRect.contains(inWindow)) {
                faults.append(what + QStringLiteral(": cut by its %1").arg(QString::fromLatin1(
                                                                           up->metaObject()->className())));
                break;
            }
        }
        if (!body.contains(inWindow))
            faults.append(what + QStringLiteral(": at %1,%2 %3 x %4, past the window's margin")
                                     .arg(inWindow.x()).arg(inWindow.y())
                                     .arg(inWindow.width()).arg(inWindow.height()));
    }
    return faults;
}

}

class tst_TextFits : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void noTextIsCut_data();
    void noTextIsCut();

private:
    KUploadCloudFilesDialog* upload(SavrixWindow* window, State state);

    std::unique_ptr<SavrixTestProfile> profile;
    std::unique_ptr<KScriptedCloudService> cloud;
};

void tst_TextFits::init()
{
    profile.reset(new SavrixTestProfile);
    orbalis::standin::setIndependentMode(false);
    cloud.reset(new KScriptedCloudService);
    orbalis::standin::setCloudService(orbalis::standin::coreApp(), cloud.get());
}

// Starts an upload from the cloud page and brings its dialog to the state; null when it
// does not get there.
KUploadCloudFilesDialog* tst_TextFits::upload(SavrixWindow* window, State state)
{
    QStringList files;
    const int count = state == ThousandStored ? 1000 : 3;
    for (int i = 1; i <= count; ++i)
        files.append(QStringLiteral("/documents/Quarterly report %1.docx").arg(i));
    kfilechooser::setChooser([files](QWidget*, const QString&) { return files; });
    auto* choose = window->findChild<QPushButton*>(QStringLiteral("chooseFilesButton"));
    if (!choose || !QTest::qWaitFor([choose] { return choose->isVisible(); }))
        return nullptr;
    choose->click();
    KUploadCloudFilesDialog* dialog = nullptr;
    if (!QTest::qWaitFor([&] { return (dialog = window->findChild<KUploadCloudFilesDialog*>()); })
        || !QTest::qWaitForWindowExposed(dialog))
        return nullptr;

    QMap<QString, QString> states;
    for (const QString& file : qAsConst(files))
        states.insert(file, QStringLiteral("ok"));
    if (state == Uploading || state == Cancelled) {
        states.insert(files.at(1), QStringLiteral("uploading/40"));
        states.insert(files.at(2), QStringLiteral("queue/1"));
    } else if (state == PartlyStored) {
        states.insert(files.at(1), QStringLiteral("error/not_found"));
        states.remove(files.at(2));
    }
    cloud->setResponse(QStringLiteral("getBatchUploadFileListState"), true, states);
    KUploadingWidget* progress = dialog->uploadingView();
    QMetaObject::invokeMethod(progress, "onUpdateUploadFilesStatus");
    if (!QTest::qWaitFor([progress] { return !progress->isPollOutstanding(); }))
        return nullptr;
    if (state == Cancelled) {
        auto answer = ModalAnswer::answerTips(2);
        QMetaObject::invokeMethod(progress, "onCancelUpload");
        if (!answer->answered())
            return nullptr;
    }
    if (state == Uploading)
        return dialog->currentView() == 0 ? dialog : nullptr;
    if (!QTest::qWaitFor([dialog] { return dialog->currentView() == 1; }))
        return nullptr;
    if (state == RoamingStarted
        && !QTest::qWaitFor([dialog] { return dialog->finishedView()->roamingButton()->currentState() == 1; }))
        return nullptr;
    return dialog;
}

void tst_TextFits::cleanup()
{
    kfilechooser::setChooser(nullptr);
    SavrixManagerInstance::destroyInstance();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    orbalis::standin::setCloudService(orbalis::standin::coreApp(), nullptr);
    cloud.reset();
    orbalis::standin::setDpiOverride(1.0);
    qunsetenv("RAVOVU_LANG");
    qunsetenv("SAVRIX_FIXED_DRIVES");
    profile.reset();
}

void tst_TextFits::noTextIsCut_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("language");
    QTest::addColumn<double>("scale");

    const struct
    {
        const char* name;
        int page;
        State state;
    } views[] = {
        {"home", PageHome, Plain},
        {"home, local backup off", PageHome, LocalOff},
        {"home, both protections on", PageHome, BothOn},
        {"settings", PageSetup, Plain},
        {"settings, local backup off", PageSetup, LocalOff},
        {"settings, a drive of a long name", PageSetup, LongDrive},
        {"local backups", PageLocal, Plain},
        {"cloud", PageCloud, Plain},
        {"cloud, signed in", PageCloud, SignedIn},
        {"repair", PageRepair, Plain},
        {"crash recovery", PageCrashRecover, Plain},
        {"crash recovery finished", PageCrashRecover, Finished},
        {"crash recovery, a short name hovered", PageCrashRecover, ShortNameHovered},
        {"crash recovery, a long name hovered", PageCrashRecover, LongNameHovered},
        {"upload running", PageCloud, Uploading},
        {"upload summary", PageCloud, Uploaded},
        {"upload summary, roaming started", PageCloud, RoamingStarted},
        {"upload summary, partly stored", PageCloud, PartlyStored},
        {"upload summary, cancelled", PageCloud, Cancelled},
        {"upload summary, a thousand stored", PageCloud, ThousandStored},
    };
    for (const auto& view : views) {
        for (const char* language : {"en", "zh_CN"}) {
            for (double scale : {1.0, 1.25, 1.5, 2.0}) {
                QTest::addRow("%s, %s, %g", view.name, language, scale)
                    << view.page << int(view.state) << QString::fromLatin1(language) << scale;
            }
        }
    }
}

void tst_TextFits::noTextIsCut()
{
    QFETCH(int, page);
    QFETCH(int, state);
    QFETCH(QString, language);
    QFETCH(double, scale);

    orbalis::standin::setDpiOverride(scale);
    qputenv("RAVOVU_LANG", language.toLatin1());
    SavrixHelper::setEnableBackup(state != LocalOff);
    if (state == BothOn || state == SignedIn || isUpload(state)) {
        UserInfo user;
        user.isLogin = true;
        user.nickName = QStringLiteral("alice");
        user.userId = QStringLiteral("1");
        cloud->setUserInfo(user);
    }
    cloud->setResponse(QStringLiteral("getRoamingMode"), true,
                       {{QStringLiteral("roamingmode"), state == BothOn || state == RoamingStarted
                                                            ? QStringLiteral("auto")
                                                            : QStringLiteral("manual")}});
    // The suite names its roaming feature in the user's language, as the demo host does.
    KOvixCloudSettings roamingName;
    if (language == QLatin1String("en"))
        roamingName.setValue(QStringLiteral("NimboRoamingName"),
                             QString::fromLatin1(QByteArrayLiteral("Document cloud sync").toBase64()));
    else
        roamingName.remove(QStringLiteral("NimboRoamingName"));
    if (state == LongDrive) {
        const QString drive = profile->filePath(QStringLiteral("a drive folder with a name far too long to fit "
                                                               "on the line beside its caption at any scale"));
        QVERIFY(QDir().mkpath(drive));
        qputenv("SAVRIX_FIXED_DRIVES", QFile::encodeName(drive));
        SavrixHelper::setBackupPath(drive + QStringLiteral("/backup"));
    }
    // A few backups of today, one of a document with a long name.
    const QString folder = SavrixHelper::backupPath();
    QVERIFY(QDir().mkpath(folder));
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss")) + QStringLiteral("000");
    QStringList backups;
    for (const QString& document : {QStringLiteral("Quarterly report.docx"),
                                    QStringLiteral("Minutes of the board meeting on the budget of the coming year.xlsx")}) {
        const QString name = QStringLiteral("%1/%2.0123456789abcdef0123456789abcdef.%3.%4")
                                 .arg(folder, document, stamp,
                                      document.endsWith(QLatin1String("xlsx")) ? QStringLiteral("grix")
                                                                                : QStringLiteral("ovix"));
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("backup");
        backups.append(name);
    }
    const int entry = page == PageCloud ? 1 : page == PageRepair ? 2 : page == PageCrashRecover ? 3
                    : page == PageLocal ? 4 : 0;
    QVariantMap params;
    if (page == PageCrashRecover)
        params.insert(QStringLiteral("crashfilelist"), backups);
    QVERIFY(openBackupCenter(entry, params));
    SavrixWindow* window = SavrixManagerInstance::instance()->existingWindow();
    QVERIFY(window);
    if (page == PageSetup)
        window->onOpenSetupPage();
    if (state == Finished) {
        // As the window's switch to the finished view does.
        QVERIFY(QMetaObject::invokeMethod(window->pages()->widget(PageCrashRecover), "onShowRecoverFinished"));
        window->onPageTypeChanged(PageRecoverFinished);
    }
    QCOMPARE(window->currentPageType(), state == Finished ? int(PageRecoverFinished) : page);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // Pages build on their first show and take the cloud's answers from the event loop.
    QTest::qWait(150);

    QWidget* shown = window;
    if (state == ShortNameHovered || state == LongNameHovered) {
        const auto rows = window->findChildren<KCrashRecoverTreeItemWidget*>();
        QCOMPARE(rows.size(), 2);
        KCrashRecoverTreeItemWidget* row = rows.at(0)->fileName.startsWith(QLatin1String("Minutes")) == (state == LongNameHovered)
                                               ? rows.at(0) : rows.at(1);
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(row, &enter);
        QVERIFY(!row->earlierLink->text().isEmpty());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    if (isUpload(state)) {
        KUploadCloudFilesDialog* dialog = upload(window, State(state));
        QVERIFY(dialog);
        shown = dialog;
        QTest::qWait(150);
    }
    const QStringList faults = cutTexts(shown, qRound(4 * scale));
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n"))));
}

SAVRIX_TEST_MAIN(tst_TextFits)

#include "tst_textfits.moc"
