// The hashed string list's one query checked against a plain search over
// lists with many repeated texts in other case.

#include "common/uDataType.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

// The reference answer: folds both sides and walks from the end, so the first match met is the
// last in the list; -1 when there is none.
int PlainLastIndex(const QStringList &lines, const QString &text)
{
    const QString folded = FoldText(text);
    for (int i = int(lines.size()) - 1; i >= 0; --i)
        if (FoldText(lines[i]) == folded)
            return i;
    return -1;
}

}  // namespace

class TestHashedList : public QObject
{
    Q_OBJECT

private slots:
    void matchesAPlainSearch_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("texts");
        // Six words with five numbers make at most 30 different folded texts for 400 lines, so
        // long runs of repeats are certain.
        QTest::newRow("few texts, many repeats") << 400 << 5;
        QTest::newRow("many texts") << 400 << 300;
        QTest::newRow("all different") << 200 << 100000;
    }
    void matchesAPlainSearch()
    {
        QFETCH(int, lines);
        QFETCH(int, texts);
        // Seeded from the row's numbers, so a failing list comes back the same on the next run.
        QRandomGenerator random(lines * 31 + texts);
        const QStringList words{u"ann"_qs, u"Bob"_qs, u"jos\u00e9"_qs, u""_qs, u" x"_qs, u"x "_qs};
        QStringList list;
        THashedStringList hashed;
        for (int i = 0; i < lines; ++i) {
            QString text = words[random.bounded(int(words.size()))] + QString::number(random.bounded(texts));
            if (random.bounded(2))
                text = text.toUpper();
            list << text;
            hashed.Add(text);
        }
        for (int i = 0; i < lines; ++i) {
            // Asks in both ways, by line index and by a text whose case may differ from the stored
            // one.
            QCOMPARE(hashed.LastIndexOfFoldedLine(i), PlainLastIndex(list, list[i]));
            QCOMPARE(hashed.LastIndexOfFolded(list[i].toLower()), PlainLastIndex(list, list[i].toLower()));
        }
        // Cannot occur by chance, since every generated text ends in a digit.
        QCOMPARE(hashed.LastIndexOfFolded(u"not in the list"_qs), -1);
    }
};

QTEST_GUILESS_MAIN(TestHashedList)
#include "tst_hashedlist.moc"
