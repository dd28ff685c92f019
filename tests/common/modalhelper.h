#pragma once

// Answers the next modal KTipsDialog, popup menu or other modal dialog from inside its
// own event loop, so that a test calling a modal function never blocks:
//
//     auto answer = ModalAnswer::answerTips(2);          // before the modal call
//     const int result = KTipsDialog::showTips(...);
//     QVERIFY(answer->answered());
//
// Keep the returned object until the modal call is over: destroying it cancels the answer.

#include "widgets/ktipsdialog.h"
#include "host/klitewidgets.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class ModalAnswer : public QObject
{
public:
    using Handler = std::function<bool(QWidget* modal)>;

    // Presses the first button of the role on the next KTipsDialog; role 0 presses the
    // close button when the dialog has no button of role 0.
    [[nodiscard]] static std::unique_ptr<ModalAnswer> answerTips(int role)
    {
        return make([role](QWidget* w) {
            auto* dialog = qobject_cast<KTipsDialog*>(w);
            if (!dialog)
                return false;
            const QList<QWidget*> buttons = dialog->buttonsOfRole(role);
            QAbstractButton* target = nullptr;
            if (!buttons.isEmpty())
                target = qobject_cast<QAbstractButton*>(buttons.first());
            else if (role == 0)
                target = dialog->closeBtn();
            if (!target)
                return false;
            target->click();
            return true;
        });
    }

    // Presses key on the next KTipsDialog, where its focus is, as a user would.
    [[nodiscard]] static std::unique_ptr<ModalAnswer> pressOnTips(Qt::Key key)
    {
        return make([key](QWidget* w) {
            auto* dialog = qobject_cast<KTipsDialog*>(w);
            if (!dialog)
                return false;
            QWidget* focus = QApplication::focusWidget();
            QTest::keyClick(focus && focus->window() == dialog ? focus : dialog, key);
            return true;
        });
    }

    // Presses the close button (×) of the next KTipsDialog.
    [[nodiscard]] static std::unique_ptr<ModalAnswer> closeTips()
    {
        return make([](QWidget* w) {
            auto* dialog = qobject_cast<KTipsDialog*>(w);
            if (!dialog || !dialog->closeBtn())
                return false;
            dialog->closeBtn()->click();
            return true;
        });
    }

    // Triggers the action of the next popup menu whose text (mnemonics ignored) is text,
    // the way a user would: it becomes the active action and Return is pressed.
    [[nodiscard]] static std::unique_ptr<ModalAnswer> triggerMenuAction(const QString& text)
    {
        return make([text](QWidget* w) {
            auto* menu = qobject_cast<QMenu*>(w);
            if (!menu)
                return false;
            const auto allActions = menu->actions();
            for (QAction* action : allActions) {
                if (action->isSeparator() || !action->isEnabled() || !action->isVisible())
                    continue;
                if (QString(action->text()).remove(QLatin1Char('&')) != text)
                    continue;
                menu->setActiveAction(action);
                QTest::keyClick(menu, Qt::Key_Return);
                return true;
            }
            return false;
        });
    }

    // Closes the next popup menu without choosing anything.
    [[nodiscard]] static std::unique_ptr<ModalAnswer> dismissMenu()
    {
        return make([](QWidget* w) {
            auto* menu = qobject_cast<QMenu*>(w);
            if (!menu)
                return false;
            QTest::keyClick(menu, Qt::Key_Escape);
            return true;
        });
    }

    // Answers every KTipsDialog that comes up, one after another, with the role (the close
    // button when it has no button of that role), and keeps the texts they showed.
    [[nodiscard]] static std::unique_ptr<ModalAnswer> answerEachTips(int role, QStringList* texts)
    {
        auto last = std::make_shared<QPointer<QWidget>>();
        return make([role, texts, last](QWidget* w) {
            auto* dialog = qobject_cast<KTipsDialog*>(w);
            if (!dialog || *last == dialog)
                return false;
            *last = dialog;
            texts->append(dialog->tipsText());
            const QList<QWidget*> buttons = dialog->buttonsOfRole(role);
            auto* button = buttons.isEmpty() ? dialog->closeBtn()
                                             : qobject_cast<QAbstractButton*>(buttons.first());
            button->click();
            return false;
        });
    }

    // Anything else (a file chooser, a plain QDialog): the handler gets the modal widget
    // or popup and returns whether it answered it; it is offered each new poll until then.
    [[nodiscard]] static std::unique_ptr<ModalAnswer> answerWith(Handler handler)
    {
        return make(std::move(handler));
    }

    // The helper found a modal widget it could answer and answered it.
    bool answered() const { return done; }
    // What the answered widget showed: the dialog's title and text, or the menu's action
    // texts (mnemonics removed).
    QString seenTitle() const { return title; }
    QString seenText() const { return text; }
    QStringList seenActions() const { return actions; }

    // Visible top-level widgets, for tests that check nothing is left behind.
    static QWidgetList visibleTopLevels()
    {
        QWidgetList shown;
        const auto topLevels = QApplication::topLevelWidgets();
        for (QWidget* w : topLevels) {
            if (w->isVisible())
                shown.append(w);
        }
        return shown;
    }

private:
    explicit ModalAnswer(Handler h) : handler(std::move(h))
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, this, [this] { poll(); });
        timer.start();
    }

    static std::unique_ptr<ModalAnswer> make(Handler h)
    {
        return std::unique_ptr<ModalAnswer>(new ModalAnswer(std::move(h)));
    }

    void poll()
    {
        QWidget* w = QApplication::activePopupWidget();
        if (!w)
            w = QApplication::activeModalWidget();
        if (!w || !w->isVisible())
            return;
        remember(w);
        if (handler(w)) {
            done = true;
            timer.stop();
        }
    }

    void remember(QWidget* w)
    {
        if (auto* dialog = qobject_cast<KTipsDialog*>(w)) {
            title = dialog->tipsTitle();
            text = dialog->tipsText();
        } else if (auto* menu = qobject_cast<QMenu*>(w)) {
            actions.clear();
            const auto actionList = menu->actions();
            for (QAction* action : actionList) {
                if (!action->isSeparator())
                    actions.append(QString(action->text()).remove(QLatin1Char('&')));
            }
        }
    }

    Handler handler;
    QTimer timer;
    bool done = false;
    QString title;
    QString text;
    QStringList actions;
};
