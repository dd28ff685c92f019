#include "tests/common/savrixtestmain.h"
#include "widgets/ktextlabel.h"

#include <QLabel>
#include <QtTest>

Q_DECLARE_METATYPE(Qt::Alignment)

class tst_KTextLabel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void looksAndSizesAsQLabel_data();
    void looksAndSizesAsQLabel();
};

namespace {

const char* kRowStyle = "QLabel {color:#424242;font-family:'Microsoft YaHei';font-size:12px;"
                        "font-weight:%1}";

// What the label shows, as a picture.
QImage shown(QLabel& label)
{
    return label.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// The same settings on both labels, each on a parent of its own as in a row.
void setUp(QLabel& label, const QString& text, Qt::Alignment align, const QSize& size,
           const QString& style, bool enabled)
{
    label.setTextFormat(Qt::PlainText);
    label.setStyleSheet(style);
    label.setAlignment(align);
    label.setText(text);
    label.setEnabled(enabled);
    label.resize(size);
}

} // namespace

void tst_KTextLabel::looksAndSizesAsQLabel_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Qt::Alignment>("align");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("weight");
    QTest::addColumn<bool>("enabled");
    // After the first paint: "" nothing, else "text:<new text>", "weight:<new weight>".
    QTest::addColumn<QString>("change");

    const Qt::Alignment leftCentre = Qt::AlignLeft | Qt::AlignVCenter;
    const QSize row(120, 24);
    QTest::addRow("name") << "budget.docx" << leftCentre << row << "normal" << true << "";
    QTest::addRow("bold name") << "budget" << leftCentre << row << "bold" << true << "";
    QTest::addRow("empty") << "" << leftCentre << row << "normal" << true << "";
    QTest::addRow("wider than the label") << "A rather long document name, longer than its label"
                                          << leftCentre << QSize(60, 24) << "normal" << true << "";
    QTest::addRow("taller than the label") << "budget" << leftCentre << QSize(120, 8) << "bold"
                                           << true << "";
    QTest::addRow("centred") << "2026/12/28" << Qt::Alignment(Qt::AlignCenter) << row << "normal"
                             << true << "";
    QTest::addRow("at the top") << "08:00" << Qt::Alignment(Qt::AlignLeft | Qt::AlignTop) << row
                                << "normal" << true << "";
    QTest::addRow("at the bottom") << "10KB" << Qt::Alignment(Qt::AlignLeft | Qt::AlignBottom) << row
                                   << "normal" << true << "";
    QTest::addRow("chinese") << QStringLiteral("报告 年度 总结") << leftCentre << row << "bold" << true
                             << "";
    QTest::addRow("trailing spaces") << "name   " << leftCentre << row << "normal" << true << "";
    QTest::addRow("markup as text") << "<b>x</b> & y" << leftCentre << row << "normal" << true << "";
    QTest::addRow("tab") << "a\tb" << leftCentre << row << "normal" << true << "";
    QTest::addRow("line break") << "a\nb" << leftCentre << QSize(120, 40) << "normal" << true << "";
    QTest::addRow("right to left") << QStringLiteral("שלום abc") << leftCentre << row << "normal"
                                   << true << "";
    QTest::addRow("right aligned") << "budget" << Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter)
                                   << row << "normal" << true << "";
    QTest::addRow("disabled") << "budget" << leftCentre << row << "normal" << false << "";
    QTest::addRow("new text") << "budget" << leftCentre << row << "normal" << true
                              << "text:a longer name.docx";
    QTest::addRow("text emptied") << "budget" << leftCentre << row << "normal" << true << "text:";
    QTest::addRow("new font") << "budget" << leftCentre << row << "normal" << true << "weight:bold";
}

void tst_KTextLabel::looksAndSizesAsQLabel()
{
    QFETCH(QString, text);
    QFETCH(Qt::Alignment, align);
    QFETCH(QSize, size);
    QFETCH(QString, weight);
    QFETCH(bool, enabled);
    QFETCH(QString, change);

    QWidget parent;
    QLabel plain(&parent);
    KTextLabel ours(&parent);
    const QString style = QString::fromLatin1(kRowStyle).arg(weight);
    setUp(plain, text, align, size, style, enabled);
    setUp(ours, text, align, size, style, enabled);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    QCOMPARE(ours.sizeHint(), plain.sizeHint());
    QCOMPARE(ours.minimumSizeHint(), plain.minimumSizeHint());
    QCOMPARE(shown(ours), shown(plain));

    if (change.startsWith(QLatin1String("text:"))) {
        plain.setText(change.mid(5));
        ours.setText(change.mid(5));
    } else if (change.startsWith(QLatin1String("weight:"))) {
        plain.setStyleSheet(QString::fromLatin1(kRowStyle).arg(change.mid(7)));
        ours.setStyleSheet(QString::fromLatin1(kRowStyle).arg(change.mid(7)));
    }
    QCOMPARE(ours.sizeHint(), plain.sizeHint());
    QCOMPARE(ours.minimumSizeHint(), plain.minimumSizeHint());
    QCOMPARE(shown(ours), shown(plain));
}

SAVRIX_TEST_MAIN(tst_KTextLabel)
#include "tst_ktextlabel.moc"
