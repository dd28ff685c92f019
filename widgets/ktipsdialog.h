#pragma once

#include <QDialog>
#include <QIcon>
#include <QList>
#include <QPoint>
#include <QString>

class QHBoxLayout;
class QLabel;
class QPushButton;
class KOvixStyle;
class KLiteButton;
class KLiteShadowBorder;

// The add-on's one modal message and confirmation box. exec() returns the role of the
// pressed button, 0 for the close button and Esc.
class KTipsDialog : public QDialog
{
    Q_OBJECT
public:
    enum TipsButton { TipsYes = 1, TipsNo = 2, TipsConfirm = 4, TipsCancel = 8 };
    Q_DECLARE_FLAGS(TipsButtons, TipsButton)
    // The answer that Return gives: the safe one (Cancel, No) of a question about a risky
    // change, the affirmative one (Yes, Confirm) of a question that risks nothing.
    enum DefaultAnswer { SafeAnswer, AffirmativeAnswer };

    explicit KTipsDialog(QWidget* parent = nullptr);
    ~KTipsDialog() override;

    // Runs a dialog modally: 0 for "Yes" and the close button, 1 "No", 2 "Confirm",
    // 3 "Cancel".
    static int showTips(QWidget* parent, const QString& title, const QString& text,
                        TipsButtons buttons, const QIcon& icon = QIcon(),
                        DefaultAnswer answer = SafeAnswer);

    // The button of the default answer has the blue look and the focus.
    void setup(const QString& title, const QString& text, TipsButtons buttons,
               const QIcon& icon = QIcon(), DefaultAnswer answer = SafeAnswer);
    // look 1 is the blue look, anything else the white one; roles 6 and above give null.
    // A blue button has the focus, and so is the one Return presses.
    QPushButton* addButton(const QString& text, int role, int look, bool focus);
    void setTitle(const QString& title);
    void setText(const QString& text);

    // The buttons of a role (0-5) in the order they were added; the close button.
    QList<QWidget*> buttonsOfRole(int role) const;
    KLiteButton* closeBtn() const { return closeButton; }
    QString tipsTitle() const { return title; }
    QString tipsText() const { return text; }

public Q_SLOTS:
    void onClose();

protected:
    void showEvent(QShowEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void build();
    void applyContent();
    void fitHeight();
    QPushButton* makeButton(const QString& text, int role, bool blue, bool focus, int width);

    bool built = false;
    bool dragging = false;
    QPoint dragStart;
    QLabel* iconLabel = nullptr;
    QLabel* titleLabel = nullptr;
    QLabel* textLabel = nullptr;
    QHBoxLayout* buttonLayout = nullptr;
    QString title;
    QString text;
    QString shownText; // text with any name too long for a line cut in its middle
    QIcon icon;
    QList<QWidget*> roleButtons[6];
    // Named so as not to hide QWidget::style().
    KOvixStyle* ovixStyle = nullptr;
    KLiteButton* closeButton = nullptr;
    KLiteShadowBorder* shadow = nullptr;
    int headerHeight = 0;
    int textTopMargin = 16;
    int buttonAreaMargin = 24;
    int buttonHeight = 30;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(KTipsDialog::TipsButtons)
