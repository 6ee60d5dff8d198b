// Reading and writing of text files, on real files in a temporary folder.

#include "common/uDataConst.h"
#include "common/uErrors.h"
#include "support/uTestSupport.h"
#include "textfile/uTextFile.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <csignal>
#include <type_traits>
#include <cstring>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The size is passed in, so zero bytes inside the data are kept; building from the pointer alone
// would stop at the first one.
QByteArray Bytes(const char *data, qsizetype size)
{
    return QByteArray(data, size);
}
// Takes a string literal only: sizeof counts its bytes, inner zeros included, and the 1 taken off
// is the closing zero. With a pointer, sizeof would give the size of the pointer.
#define B(literal) Bytes(literal, sizeof(literal) - 1)

// Copies the UTF-16 units as they stand, with no conversion on the way, so surrogates without a
// pair reach the expected values unchanged.
QString Text(std::u16string_view units)
{
    return QString(reinterpret_cast<const QChar *>(units.data()), qsizetype(units.size()));
}

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives a marker text, so a comparison with an expected empty
    // file fails instead of passing.
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll();
}

// QVERIFY and QCOMPARE return from this helper alone: after a failure the test is marked as
// failed, but the caller goes on. The bytes are flushed when the QFile is destroyed at the end.
void WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

using TestSupport::ErrorOf;

// The text of bytes decoded as a file read in pieces of pieceSize bytes is
// read, as UTF-16 (QString) or as the UTF-8 that goes to the list
// (QByteArray); a piece can end anywhere, in a mark, a break or a character.
template <class TText>
TText DecodeTextInPieces(const QByteArray &bytes, qsizetype pieceSize)
{
    constexpr bool utf16 = std::is_same_v<TText, QString>;
    TextFile::TTextDecoder decoder(u"/x/in.txt"_s);
    TText text;
    // Feeding stops once the decoder says it has ended. The row "after a NUL" of decodeUtf8Invalid
    // still expects the byte after the NUL to be refused at one byte a piece, so a marked UTF-8
    // text must not count as ended at its NUL.
    for (qsizetype at = 0; at < bytes.size() && !decoder.Ended(); at += pieceSize) {
        // The last piece may be shorter; without qMin, sliced() would be asked for bytes past the
        // end.
        const QByteArrayView piece = QByteArrayView(bytes).sliced(at, qMin(pieceSize, bytes.size() - at));
        if constexpr (utf16)
            text += decoder.Feed(piece);
        else
            text += decoder.FeedUtf8(piece);
    }
    // Must come after the last piece: only here can the decoder know that nothing follows. A
    // character cut at the end of the file, as E2 82, can be told from one that goes on in the
    // next piece only at this point.
    if constexpr (utf16)
        text += decoder.Finish();
    else
        text += decoder.FinishUtf8();
    return text;
}

QStringList DecodeInPieces(const QByteArray &bytes, qsizetype pieceSize)
{
    // "a\nb\n" splits into "a", "b" and "", and dropping the last leaves two lines. An empty text
    // splits into one "", which leaves no lines, while "\n" leaves one empty line.
    QStringList lines = DecodeTextInPieces<QString>(bytes, pieceSize).split(u'\n');
    lines.removeLast();  // the text ends with a break, or is empty
    return lines;
}

// A named pipe "pipe" (without a writer) and a socket "socket" (bound, not listening) in `folder`.
void MakePipeAndSocket(const QString &folder)
{
    // Can be called again on the same folder, as loadErrors does for each of its rows: mkfifo and
    // bind both fail on a name that exists, so what is already there is kept.
    const QByteArray pipe = QFile::encodeName(folder + u"/pipe"_s);
    if (!QFile::exists(folder + u"/pipe"_s))
        QCOMPARE(mkfifo(pipe.constData(), 0600), 0);
    const QByteArray socketPath = QFile::encodeName(folder + u"/socket"_s);
    if (QFile::exists(folder + u"/socket"_s))
        return;
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(fd >= 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path is a short fixed array. The strict comparison leaves room for a closing zero, which
    // the zeroed address already holds, so a temporary folder with a very long path fails here
    // instead of overrunning the array.
    QVERIFY(size_t(socketPath.size()) < sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
    QCOMPARE(bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    close(fd);  // the socket file stays
}

}  // namespace

// Qt Test runs the private slots in the order they are declared, on one object. A slot with a
// partner ending in _data runs once for each row the partner adds, and QFETCH reads the columns of
// that row by name.
class TestTextFile : public QObject
{
    Q_OBJECT

private slots:
    void decodeLines_data();
    void decodeLines();
    void decodeUtf8Invalid_data();
    void decodeUtf8Invalid();
    void anyBytesDecode();

    void loadLines();
    void loadErrors_data();
    void loadErrors();
    void loadUnreadable();
    void loadTooLarge();

    void encodeLines_data();
    void encodeLines();
    void saveUtf8Lines_data();
    void saveUtf8Lines();
    void saveReplacesExistingFile();
    void roundTrip();
    void saveErrors_data();
    void saveErrors();
    void saveReadOnlyFile();
    void saveOutOfRoom_data();
    void saveOutOfRoom();

private:
    // One folder for the whole run, deleted with its contents when the object goes. Files made by
    // one test are still there for the next, so the tests use different file names; only "folder"
    // is shared, by loadErrors and saveErrors.
    QTemporaryDir FDir;
};

// Each row gives the bytes of a file and the lines expected from it. A break ends a line and does
// not start another, so a final break adds no empty line, and a last line without a break still
// counts.
void TestTextFile::decodeLines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");

    const QStringList abc{u"alpha"_s, u"beta"_s, u"gamma"_s};
    // Line breaks
    QTest::newRow("CR LF") << B("alpha\r\nbeta\r\ngamma\r\n") << abc;
    QTest::newRow("LF") << B("alpha\nbeta\ngamma\n") << abc;
    QTest::newRow("CR") << B("alpha\rbeta\rgamma\r") << abc;
    QTest::newRow("mixed") << B("alpha\rbeta\r\ngamma\n") << abc;
    QTest::newRow("no final break") << B("alpha\r\nbeta\r\ngamma") << abc;
    // LF ends "alpha", then the CR ends an empty line: only CR followed by LF makes one break.
    QTest::newRow("LF CR is two breaks") << B("alpha\n\rbeta") << QStringList{u"alpha"_s, u""_s, u"beta"_s};
    // The first CR is a break by itself, and the second forms one break with the LF, which gives
    // one empty line between the two.
    QTest::newRow("CR CR LF") << B("alpha\r\r\nbeta") << QStringList{u"alpha"_s, u""_s, u"beta"_s};
    QTest::newRow("empty lines kept") << B("\r\n\r\nx\r\n\r\n") << QStringList{u""_s, u""_s, u"x"_s, u""_s};
    QTest::newRow("one break") << B("\n") << QStringList{u""_s};
    QTest::newRow("not trimmed") << B(" a@b.c \t,x@y.z\r\n") << QStringList{u" a@b.c \t,x@y.z"_s};
    // The first U+0000 ends the text
    QTest::newRow("NUL in a line") << B("alpha\r\nbe\0ta\r\ngamma") << QStringList{u"alpha"_s, u"be"_s};
    QTest::newRow("NUL after a break") << B("alpha\r\n\0beta") << QStringList{u"alpha"_s};
    // The CR has already ended "alpha". The LF lies behind the NUL and adds no empty line.
    QTest::newRow("NUL between CR and LF") << B("alpha\r\0\nbeta") << QStringList{u"alpha"_s};
    QTest::newRow("NUL first") << B("\0alpha") << QStringList{};
    // Empty texts
    QTest::newRow("empty file") << QByteArray() << QStringList{};
    QTest::newRow("UTF-16 LE mark only") << B("\xFF\xFE") << QStringList{};
    QTest::newRow("UTF-16 BE mark only") << B("\xFE\xFF") << QStringList{};
    QTest::newRow("UTF-8 mark only") << B("\xEF\xBB\xBF") << QStringList{};
    // Half a UTF-16 unit at the end is dropped without an error. The literal is cut after the mark
    // because a hex escape takes in the hex digits that follow it, and "a" is one.
    QTest::newRow("UTF-16 mark and odd byte") << B("\xFF\xFE"
                                                   "a")
                                              << QStringList{};
    // UTF-16
    QTest::newRow("UTF-16 LE") << B("\xFF\xFE"
                                    "a\0\r\0\n\0b\0\r\0c\0\n\0")
                               << QStringList{u"a"_s, u"b"_s, u"c"_s};
    QTest::newRow("UTF-16 BE") << B("\xFE\xFF"
                                    "\0a\0\r\0\n\0b")
                               << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("UTF-16 LE odd byte") << B("\xFF\xFE"
                                             "a\0b\0c")
                                        << QStringList{u"ab"_s};
    QTest::newRow("UTF-16 BE odd byte") << B("\xFE\xFF"
                                             "\0a\0\n\0bz")
                                        << QStringList{u"a"_s, u"b"_s};
    // E9 00 is é, 3D D8 00 DE is the surrogate pair D83D DE00 for U+1F600, and 2C 67 is U+672C.
    QTest::newRow("UTF-16 LE beyond Latin-1") << B("\xFF\xFE"
                                                   "\xE9\0\x3D\xD8\x00\xDE\x2C\x67")
                                              << QStringList{Text(u"é\U0001F600本")};
    QTest::newRow("UTF-16 BE lone surrogates kept") << B("\xFE\xFF"
                                                         "\xDC\x00\0a\xD8\x00")
                                                    << QStringList{Text(u"\xDC00"
                                                                        u"a"
                                                                        u"\xD800")};
    // Without a mark the bytes are not taken as UTF-16, so the zero byte after the first "a" ends
    // the text.
    QTest::newRow("UTF-16 LE without mark") << B("a\0b\0\r\0\n\0c\0") << QStringList{u"a"_s};
    // FF FE is taken as the UTF-16 LE mark, and the two zero bytes after it as the U+0000 that
    // ends the text.
    QTest::newRow("UTF-32 LE mark") << B("\xFF\xFE\0\0a\0\0\0\n\0\0\0") << QStringList{};
    // The first two bytes decide the byte order. The next two are then the unit FFFE in big-endian
    // order and stay in the text.
    QTest::newRow("FE FF before FF FE") << B("\xFE\xFF\xFF\xFE") << QStringList{Text(u"\xFFFE")};
    // UTF-8
    QTest::newRow("UTF-8 mark") << B("\xEF\xBB\xBF"
                                     "caf\xC3\xA9\r\n\xE6\x9C\xAC\xF0\x9F\x98\x80")
                                << QStringList{Text(u"café"), Text(u"本\U0001F600")};
    // The lowest and highest characters of each UTF-8 length from two to four bytes, and those on
    // both sides of the surrogate range, D7FF and E000.
    QTest::newRow("UTF-8 boundaries") << B("\xEF\xBB\xBF"
                                           "\xC2\x80|\xDF\xBF|\xE0\xA0\x80|\xED\x9F\xBF|"
                                           "\xEE\x80\x80|\xEF\xBF\xBF|\xF0\x90\x80\x80|\xF4\x8F\xBF\xBF")
                                      << QStringList{Text(u"\x0080|\x07FF|\x0800|\xD7FF|\xE000|\xFFFF|"
                                                          u"\U00010000|\U0010FFFF")};
    QTest::newRow("UTF-8 second mark is text") << B("\xEF\xBB\xBF\xEF\xBB\xBF"
                                                    "a")
                                               << QStringList{Text(u"\xFEFF"
                                                                   u"a")};
    // No mark: the system encoding, which never fails
    QTest::newRow("no mark, ASCII") << B("a@b.c\r\nd@e.f") << QStringList{u"a@b.c"_s, u"d@e.f"_s};
    // Bytes that would be an error in a marked file are converted here. The expected lines come
    // from the same system encoding at run time, so the row is not tied to one locale.
    QTest::newRow("no mark, invalid for UTF-8")
        << B("a\xFF\r\n\xEF\xBB") << QStringList{QString::fromLocal8Bit("a\xFF"), QString::fromLocal8Bit("\xEF\xBB")};
}

// Each row is decoded in three ways that must agree: the whole array at once, in pieces to UTF-16,
// and in pieces to UTF-8.
void TestTextFile::decodeLines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    QCOMPARE(TextFile::DecodeLines(bytes, u"/x/in.txt"_s), lines);
    // The piecewise text has one LF after each line, whatever break the file had. An empty list
    // needs its own case, since join() plus the break would give "\n", which stands for one empty
    // line.
    const QByteArray utf8 = lines.isEmpty() ? QByteArray() : (lines.join(u'\n') + u'\n').toUtf8();
    // The small sizes put cuts inside marks, CR LF pairs and characters; 1 << 20 is larger than
    // any row, so there the whole input comes in one piece.
    for (const qsizetype piece : {1, 2, 3, 5, 1 << 20}) {
        QCOMPARE(DecodeInPieces(bytes, piece), lines);
        QCOMPARE(DecodeTextInPieces<QByteArray>(bytes, piece), utf8);
    }
}

// The offset is that of the first byte of the bad sequence, not of the byte that shows it to be
// bad. In "a", C3, "(" the mark takes bytes 0 to 2 and "a" byte 3, so the error is at 4 although
// "(" is at 5. All rows begin with the mark, as unmarked bytes do not give this error.
void TestTextFile::decodeUtf8Invalid_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("offset");  // counted from the file's first byte, mark included

    QTest::newRow("FF") << B("\xEF\xBB\xBF"
                             "a\xFF")
                        << 4;
    QTest::newRow("after lines") << B("\xEF\xBB\xBF"
                                      "ab\r\ncd\r\n\xFE")
                                 << 11;
    QTest::newRow("lone continuation") << B("\xEF\xBB\xBF"
                                            "\x80")
                                       << 3;
    QTest::newRow("lead then ASCII") << B("\xEF\xBB\xBF"
                                          "a\xC3(")
                                     << 4;
    // C0 AF would be "/" spelled in two bytes. UTF-8 allows only the shortest form, so this row
    // and the next two must be refused.
    QTest::newRow("overlong 2 bytes") << B("\xEF\xBB\xBF"
                                           "\xC0\xAF")
                                      << 3;
    QTest::newRow("overlong 3 bytes") << B("\xEF\xBB\xBF"
                                           "x\xE0\x80\xAF")
                                      << 4;
    QTest::newRow("overlong 4 bytes") << B("\xEF\xBB\xBF"
                                           "xy\xF0\x8F\xBF\xBF")
                                      << 5;
    // ED A0 80 would be U+D800, a surrogate, which has no valid form in UTF-8.
    QTest::newRow("surrogate") << B("\xEF\xBB\xBF"
                                    "a\xED\xA0\x80")
                               << 4;
    QTest::newRow("above U+10FFFF") << B("\xEF\xBB\xBF"
                                         "\xF4\x90\x80\x80")
                                    << 3;
    QTest::newRow("F5 lead") << B("\xEF\xBB\xBF"
                                  "\xF5\x80\x80\x80")
                             << 3;
    QTest::newRow("cut at the end") << B("\xEF\xBB\xBF"
                                         "abc\xE2\x82")
                                    << 6;
    QTest::newRow("third byte bad") << B("\xEF\xBB\xBF"
                                         "\xE2\x82(")
                                    << 3;
    QTest::newRow("after a valid 4-byte") << B("\xEF\xBB\xBF"
                                               "\xF0\x9F\x98\x80\xFF")
                                          << 7;
    // A NUL ends the lines but not the check: 3 bytes of mark, "a" and the NUL put the bad byte at
    // 5.
    QTest::newRow("after a NUL") << B("\xEF\xBB\xBF"
                                      "a\0\xFF")
                                 << 5;
    QTest::newRow("past the ASCII run") << QByteArray("\xEF\xBB\xBF" + QByteArray(1000, 'a') + "\x80") << 1003;
}

void TestTextFile::decodeUtf8Invalid()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, offset);
    const QString expected =
        u"Cannot read file \"/x/in.txt\". It is marked as UTF-8 but is not valid UTF-8 at byte %1."_s.arg(offset);
    QCOMPARE(ErrorOf([&] { TextFile::DecodeLines(bytes, u"/x/in.txt"_s); }), expected);
    // The offset must count from the start of the file across pieces. At one byte a piece, the bad
    // byte of the row "FF" is the first of its own piece and is still reported as 4.
    for (const qsizetype piece : {1, 2, 3, 5}) {
        QCOMPARE(ErrorOf([&] { DecodeInPieces(bytes, piece); }), expected);
        QCOMPARE(ErrorOf([&] { DecodeTextInPieces<QByteArray>(bytes, piece); }), expected);
    }
}

// Whatever the bytes, decoding gives lines or the UTF-8 error, never anything else.
void TestTextFile::anyBytesDecode()
{
    const QByteArray marks[] = {"", "\xFF\xFE", "\xFE\xFF", "\xEF\xBB\xBF"};
    // The fixed seed gives the same sequence on each run, so a failing round can be repeated.
    QRandomGenerator random(7);
    for (int round = 0; round < 20000; ++round) {
        // Each of the four openings gets 5000 of the 20000 rounds.
        QByteArray bytes = marks[round % 4];
        const int size = random.bounded(0, 40);
        // About half of the bytes are masked with 8F, which clears bits 4 to 6. 4D becomes 0D and
        // 1A becomes 0A, so breaks, NULs and continuation bytes turn up far more often than by
        // chance, next to each other too.
        for (int i = 0; i < size; ++i)
            bytes += char(random.bounded(256) & (random.bounded(2) ? 0xFF : 0x8F));
        try {
            const QStringList lines = TextFile::DecodeLines(bytes, u"f"_s);
            for (const QString &line : lines)
                QVERIFY(!line.contains(u'\r') && !line.contains(u'\n') && !line.contains(QChar(0)));
        } catch (const ESorvantaError &error) {
            // Only a text that starts with the UTF-8 mark may fail; an error for other bytes fails
            // the test.
            QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
            QVERIFY(error.Message().contains(u"not valid UTF-8"_s));
        }
    }
}

void TestTextFile::loadLines()
{
    const QString path = FDir.filePath(u"in.txt"_s);
    WriteAll(path, B("\xFF\xFE"
                     "a\0@\0b\0\r\0\n\0\n\0c\0"));
    QCOMPARE(TextFile::LoadLines(path), (QStringList{u"a@b"_s, u""_s, u"c"_s}));

    // Messages name the file by its full path, also when it was given relative.
    const QString bad = FDir.filePath(u"bad.txt"_s);
    WriteAll(bad, B("\xEF\xBB\xBF"
                    "ok\r\n\xC3"));
    // The current folder belongs to the whole process. It is put back before the comparison,
    // because a failing QCOMPARE returns at once and would leave later tests in the wrong folder.
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(FDir.path()));
    const QString message = ErrorOf([] { TextFile::LoadLines(u"bad.txt"_s); });
    QDir::setCurrent(previous);
    // Byte 7 is 3 for the mark plus 4 for "ok" and its CR LF; the C3 there is cut off by the end
    // of the file.
    QCOMPARE(message, u"Cannot read file \"%1\". It is marked as UTF-8 but is not valid UTF-8 at byte 7."_s.arg(bad));
}

void TestTextFile::loadErrors_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");

    QTest::newRow("missing file") << u"missing.txt"_s << u"No such file or directory"_s;
    QTest::newRow("missing folder") << u"nofolder/in.txt"_s << u"No such file or directory"_s;
    QTest::newRow("folder") << u"folder"_s << u"Is a directory"_s;
    // Refused as they are opened: reading them would wait for a writer, or never end.
    QTest::newRow("named pipe") << u"pipe"_s << DataConst::FileIsPipe;
    QTest::newRow("device") << u"/dev/zero"_s << DataConst::FileIsDevice;
    QTest::newRow("socket") << u"socket"_s << DataConst::FileIsSocket;
}

void TestTextFile::loadErrors()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    // The result is not checked: the folder is already there from the second row on.
    QDir(FDir.path()).mkdir(u"folder"_s);
    MakePipeAndSocket(FDir.path());
    const QString path = QDir(FDir.path()).filePath(name);  // an absolute name stays as it is
    QCOMPARE(ErrorOf([&] { TextFile::LoadLines(path); }), u"Cannot open file \"%1\". %2"_s.arg(path, reason));
}

void TestTextFile::loadUnreadable()
{
    // Permission bits do not stop root from reading, so the expected error would not come.
    if (geteuid() == 0)
        QSKIP("root reads every file");
    const QString path = FDir.filePath(u"secret.txt"_s);
    WriteAll(path, "a\r\n");
    QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
    QCOMPARE(ErrorOf([&] { TextFile::LoadLines(path); }), u"Cannot open file \"%1\". Permission denied"_s.arg(path));
}

void TestTextFile::loadTooLarge()
{
    // A sparse file one byte over the limit: refused before anything is read.
    const QString path = FDir.filePath(u"huge.txt"_s);
    {
        // resize() sets the length without writing data. The inner block closes the file before it
        // is loaded.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(DataConst::TextFileMaxBytes + 1));
    }
    QCOMPARE(ErrorOf([&] { TextFile::LoadLines(path); }),
             u"Cannot open file \"%1\". It is larger than 1024 MB"_s.arg(path));
    QFile::remove(path);
}

// Each line is followed by CR LF, the last one too. That keeps an empty list, which gives no
// bytes, apart from a list of one empty line, which gives one break.
void TestTextFile::encodeLines_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("two lines") << QStringList{u"alpha"_s, u"beta"_s} << B("alpha\r\nbeta\r\n");
    QTest::newRow("empty list") << QStringList{} << QByteArray();
    QTest::newRow("one empty line") << QStringList{u""_s} << B("\r\n");
    QTest::newRow("empty last line") << QStringList{u"a"_s, u""_s} << B("a\r\n\r\n");
    QTest::newRow("5000 characters") << QStringList{QString(5000, u'x')} << QByteArray(5000, 'x') + "\r\n";
    // Such a list does not survive a round trip: read back, these bytes are the three lines "a",
    // "b" and "c".
    QTest::newRow("breaks inside a line as they are") << QStringList{u"a\rb\nc"_s} << B("a\rb\nc\r\n");
    QTest::newRow("system encoding, no mark") << QStringList{Text(u"café"), Text(u"\U0001F600")}
                                              << QString::fromUtf16(u"café\r\n\U0001F600\r\n").toLocal8Bit();
    // A surrogate without its pair cannot be encoded; it must not swallow the line break.
    QTest::newRow("lone surrogate at line end")
        << QStringList{Text(u"a\xD800"), u"b"_s} << Text(u"a\xD800").toLocal8Bit() + "\r\nb\r\n";
}

void TestTextFile::encodeLines()
{
    QFETCH(QStringList, lines);
    QFETCH(QByteArray, bytes);
    QCOMPARE(TextFile::EncodeLines(lines), bytes);

    // The rows share one file, so each save after the first replaces the result of the row before.
    // The empty list must leave an empty file, as a missing one would read as the marker.
    const QString path = FDir.filePath(u"out.txt"_s);
    TextFile::SaveLines(path, lines);
    QCOMPARE(ReadAll(path), bytes);
}

// The lines of a UTF-8 text are written as the same lines given one by one are.
void TestTextFile::saveUtf8Lines_data()
{
    // The number of lines in text, which is passed to SaveUtf8Lines along with it. It follows the
    // decoding rule for breaks: "a\nb\n" counts 2, and "\n\n\nx" counts 4.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("empty") << QByteArray() << 0 << QStringList{};
    QTest::newRow("LF") << B("a\nb") << 2 << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("every break") << B("a\r\nb\rc\nd") << 4 << QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s};
    QTest::newRow("last empty line left out") << B("a\nb\n") << 2 << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("empty lines") << B("\n\n\nx") << 4 << QStringList{u""_s, u""_s, u""_s, u"x"_s};
    QTest::newRow("LF CR is two breaks") << B("a\n\rb") << 3 << QStringList{u"a"_s, u""_s, u"b"_s};
    QTest::newRow("not ASCII") << QString(u"é@ü.de\n用户"_s).toUtf8() << 2 << QStringList{u"é@ü.de"_s, u"用户"_s};
    QTest::newRow("long line") << QByteArray(5 << 20, 'x') << 1 << QStringList{QString(5 << 20, u'x')};
}

void TestTextFile::saveUtf8Lines()
{
    QFETCH(QByteArray, text);
    QFETCH(int, count);
    QFETCH(QStringList, lines);
    QTemporaryDir dir;
    // SaveLines serves as the measure, its own output being fixed by encodeLines; the two files
    // must match byte for byte.
    TextFile::SaveUtf8Lines(dir.filePath(u"a.txt"_s), text, count);
    TextFile::SaveLines(dir.filePath(u"b.txt"_s), lines);
    QCOMPARE(ReadAll(dir.filePath(u"a.txt"_s)), ReadAll(dir.filePath(u"b.txt"_s)));
}

void TestTextFile::saveReplacesExistingFile()
{
    const QString path = FDir.filePath(u"existing.txt"_s);
    // The old content is far longer than the 3 new bytes, so a tail left from it would show.
    WriteAll(path, QByteArray(10000, 'o'));
    TextFile::SaveLines(path, {u"a"_s});
    QCOMPARE(ReadAll(path), B("a\r\n"));
    // Nothing is left beside it.
    QCOMPARE(QDir(FDir.path()).entryList({u"existing*"_s}, QDir::Files | QDir::Hidden), QStringList{u"existing.txt"_s});
}

void TestTextFile::roundTrip()
{
    // Files are saved in the system encoding without a mark, so the lines come back equal only
    // where that encoding can hold these characters.
    QStringList lines{
        u"alpha@example.com"_s, u""_s, u" spaced , comma "_s, Text(u"ünïcødé@例え.jp"), Text(u"\U0001F600"),
        QString(70000, u'y'),   u""_s};
    for (int i = 0; i < 5000; ++i)
        lines += u"user%1@mail.test"_s.arg(i);
    const QString path = FDir.filePath(u"round.csv"_s);
    TextFile::SaveLines(path, lines);
    QCOMPARE(TextFile::LoadLines(path), lines);
}

void TestTextFile::saveErrors_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");

    QTest::newRow("missing folder") << u"nofolder/out.txt"_s << u"No such file or directory"_s;
    QTest::newRow("folder") << u"folder"_s << u"Is a directory"_s;
}

void TestTextFile::saveErrors()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    QDir(FDir.path()).mkdir(u"folder"_s);
    const QString path = FDir.filePath(name);
    QCOMPARE(ErrorOf([&] { TextFile::SaveLines(path, {u"a"_s}); }),
             u"Cannot create file \"%1\". %2"_s.arg(path, reason));
    // A failed save leaves no file behind, and the folder is still a folder.
    QVERIFY(!QFileInfo(path).isFile());
}

void TestTextFile::saveReadOnlyFile()
{
    if (geteuid() == 0)
        QSKIP("root writes every file");
    const QString path = FDir.filePath(u"readonly.txt"_s);
    WriteAll(path, "old\r\n");
    // Only the file is read-only, while its folder can be written. Renaming a new file over it
    // would therefore succeed, so the refusal has to come from the file's own permissions.
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner));
    QCOMPARE(ErrorOf([&] { TextFile::SaveLines(path, {u"new"_s}); }),
             u"Cannot create file \"%1\". Permission denied"_s.arg(path));
    QCOMPARE(ReadAll(path), B("old\r\n"));
}

void TestTextFile::saveOutOfRoom_data()
{
    // Both counts must give more than the 1024 bytes the child may write: 300 lines make 7090
    // bytes with their breaks, 20000 lines make 508890.
    QTest::addColumn<int>("lineCount");
    // A few kilobytes stay in the file's buffer until it is flushed; a large text is written at once.
    QTest::newRow("fails at flush") << 300;
    QTest::newRow("fails at write") << 20000;
}

// A child process whose file size limit stands for a full disk saves over an existing file.
void TestTextFile::saveOutOfRoom()
{
    QFETCH(int, lineCount);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"list.txt"_s);
    const QByteArray old = QByteArray(500, 'o') + "\r\n";
    WriteAll(path, old);
    QStringList lines;
    for (int i = 0; i < lineCount; ++i)
        lines += u"someone%1@example.com"_s.arg(i);

    // The child works on its own copy of the memory, so its error message has to come back through
    // a pipe.
    int fds[2];
    QCOMPARE(pipe(fds), 0);
    const pid_t child = fork();
    QVERIFY(child >= 0);
    // No QVERIFY or QCOMPARE in this branch: a failing one would return, and the child would go on
    // through the remaining tests as a second run.
    if (child == 0) {
        close(fds[0]);
        // By default this signal ends the process. Once it is ignored, a write past the limit
        // fails with an error that SaveLines can report.
        std::signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limit in bytes, set in the child so that the parent can still write larger
        // files. It applies to files and not to the pipe.
        const rlimit limit{1024, 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        const QByteArray message = ErrorOf([&] { TextFile::SaveLines(path, lines); }).toUtf8();
        (void)!write(fds[1], message.constData(), message.size());
        // _exit() runs no destructors. A normal way out could destroy the child's copy of dir and
        // delete the folder that the parent is about to check.
        _exit(0);
    }
    // The parent's own copy of the write end must be closed first; while it is open, read() would
    // wait instead of returning 0 after the child has ended.
    close(fds[1]);
    QByteArray message;
    char buffer[256];
    for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;)
        message.append(buffer, got);
    close(fds[0]);
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    // A child ended by a signal fails here, before its message is compared.
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    QCOMPARE(QString::fromUtf8(message), u"Stream write error"_s);
    // The old content must be whole after the failure, so the new text cannot go straight over the
    // old file.
    QCOMPARE(ReadAll(path), old);
    // The unfinished new file must be gone too; hidden names are listed so that one would be
    // noticed.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"list.txt"_s});
}

// Makes a main() with a QCoreApplication, so no display is needed. The class is declared in this
// source file, so its moc output has to be included after it.
QTEST_GUILESS_MAIN(TestTextFile)
#include "tst_textfile.moc"
