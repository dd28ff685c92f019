#include "cloudbackup/savrixprogressbar.h"

#include "host/klitestyle.h"
#include "shell/savrixcommon.h"
#include "widgets/kaccessibility.h"
#include "widgets/kgiflabel.h"

#include <QAccessibleWidget>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// A screen reader meets a progress bar with its value, not a picture and a number.
class KProgressInterface : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit KProgressInterface(SavrixProgressBar* bar)
        : QAccessibleWidget(bar, QAccessible::ProgressBar), bar(bar)
    {
    }

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return SavrixProgressBar::tr("Upload progress");
        if (t == QAccessible::Value)
            return bar->percentText();
        return QAccessibleWidget::text(t);
    }

    // It only shows the upload's progress: nothing to press, raise or lower.
    QStringList actionNames() const override { return {}; }
    void doAction(const QString&) override {}

    // The children draw the animation and the number the value already says.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QVariant currentValue() const override { return bar->value(); }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return 100.0; }
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return 0.0; }

private:
    SavrixProgressBar* bar = nullptr;
};

QAccessibleInterface* progressFactory(const QString& className, QObject* object)
{
    if (className != QLatin1String("SavrixProgressBar"))
        return nullptr;
    auto* bar = qobject_cast<SavrixProgressBar*>(object);
    return bar ? new KProgressInterface(bar) : nullptr;
}

} // namespace

SavrixProgressBar::SavrixProgressBar(QWidget* parent) : QWidget(parent)
{
    KAccessibility::installFactory(progressFactory);
    setObjectName(QStringLiteral("uploadProgressBar"));
}

void SavrixProgressBar::showEvent(QShowEvent* e)
{
    if (!initialized)
        build();
    QWidget::showEvent(e);
}

void SavrixProgressBar::build()
{
    initialized = true;
    setFixedSize(KLiteStyle::dpiScaledSize(320, 110));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* animation = new KGifLabel(this, gifPath(QStringLiteral("uploadprogress")));
    animation->setAutoPlay(true);
    layout->addWidget(animation);

    percentLabel = new QLabel(animation);
    percentLabel->setObjectName(QStringLiteral("percentLabel"));
    percentLabel->setFixedSize(KLiteStyle::dpiScaledSize(48, 48));
    percentLabel->setAlignment(Qt::AlignCenter);
    percentLabel->setStyleSheet(
        QStringLiteral("color:#ffffff;font-size:%1px;font-family:'Microsoft YaHei';").arg(scaledPx(12)));
    percentLabel->move(scaledPx(225), scaledPx(35));
    setValue(currentValue);
}

void SavrixProgressBar::setValue(double percent)
{
    const bool changed = percent != currentValue;
    currentValue = percent;
    if (changed) {
        QAccessibleValueChangeEvent event(this, percent);
        QAccessible::updateAccessibility(&event);
    }
    if (percentLabel) {
        percentLabel->setText(percentText());
        percentLabel->setAccessibleName(percentText());
    }
}

QString SavrixProgressBar::percentText() const
{
    return QString::number(currentValue, 'g', 6) + QLatin1Char('%');
}
