/*
 * Qt Test cases for the binary value codec and for the call, reply and event envelopes that build
 * on it. Small helpers make the inputs, which then go through an encoder and its decoder and are
 * compared as values and partly as bytes. Damaged input, written by hand, cut short or produced at
 * random, must come back as an empty optional, and decodeValue() must also give an error text. The
 * cases share no state and can run in any order.
 */
#include "engine/codec.h"
#include "tests/support/engine_values.h"

#include <QTest>

#include <random>

using namespace lumavex::engine;

namespace {

// Builds from the inside out: nested(2, false) starts as the int 2 and ends as [[2]]. The number
// itself is not counted as a level, so depth is the count of containers.
Value nested(int depth, bool maps)
{
    Value v = Value::int32(depth);
    for (int i = 0; i < depth; ++i)
        v = maps ? Value(ValueMap{{QStringLiteral("k"), v}}) : Value(ValueList{v});
    return v;
}

// Takes ints because a value such as 0xff in a list of signed chars would be a narrowing error;
// the cast keeps the low eight bits.
QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray out;
    for (int b : list)
        out.append(static_cast<char>(b));
    return out;
}

// Since 7 is odd, i * 7 + 3 takes each byte value once in 256 steps: 3, 10, 17, up to 255 at index
// 36, then on with 6. Out of place or missing bytes therefore change the comparison.
QByteArray allBytes(int size)
{
    QByteArray out(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        out[i] = static_cast<char>((i * 7 + 3) & 0xff);
    return out;
}

// One value with every kind in it, nested.
Value richValue()
{
    // The name mixes characters of one to four UTF-8 bytes, and the 300 bytes need more than one
    // byte of their length field. An empty key, an empty list and an empty map are included as
    // well.
    return ValueMap{
        {"null", Value()},
        {"flags", ValueList{true, false}},
        {"w", Value::int32(240)},
        {"seq", Value::int64(1)},
        {"name", QStringLiteral("Küche 灯 😀")},
        {"rgb", allBytes(300)},
        {"screens", ValueList{ValueMap{{"id", "cap:\\\\?\\usb#1"}, {"primary", false}}, ValueMap{}}},
        {"", ValueList{}},
    };
}

} // namespace

class TestCodec : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data()
    {
        QTest::addColumn<Value>("value");
        QTest::newRow("null") << Value();
        QTest::newRow("true") << Value(true);
        QTest::newRow("false") << Value(false);
        QTest::newRow("int32 0") << Value::int32(0);
        QTest::newRow("int32 -1") << Value::int32(-1);
        QTest::newRow("int32 min") << Value::int32(std::numeric_limits<std::int32_t>::min());
        QTest::newRow("int32 max") << Value::int32(std::numeric_limits<std::int32_t>::max());
        // Small numbers held as int64 must come back as int64, so this kind is tried with 0 and 30
        // and not only at its limits.
        QTest::newRow("int64 0") << Value::int64(0);
        QTest::newRow("int64 small") << Value::int64(30);
        QTest::newRow("int64 min") << Value::int64(std::numeric_limits<std::int64_t>::min());
        QTest::newRow("int64 max") << Value::int64(std::numeric_limits<std::int64_t>::max());
        // Empty text, like the empty bytes below, must keep its kind and not turn into the null
        // value.
        QTest::newRow("empty string") << Value(QString());
        QTest::newRow("ascii") << Value("frame");
        QTest::newRow("non-ascii") << Value(QStringLiteral("Öffnen · 打开 · 열기 · 😀"));
        // The explicit length of 3 carries the text past the NUL, which would otherwise end the
        // literal after "a".
        QTest::newRow("string with NUL") << Value(QString::fromUtf8("a\0b", 3));
        QTest::newRow("empty bytes") << Value(QByteArray());
        QTest::newRow("every byte") << Value(allBytes(256));
        QTest::newRow("large bytes") << Value(allBytes(2 * 1024 * 1024));
        QTest::newRow("empty list") << Value(ValueList{});
        QTest::newRow("empty map") << Value(ValueMap{});
        QTest::newRow("list of kinds") << Value(
            ValueList{Value(), 1, 1LL, "x", QByteArray("y"), ValueList{}, ValueMap{}});
        QTest::newRow("mixed int kinds in a list") << Value(ValueList{Value::int32(7), Value::int64(7)});
        QTest::newRow("map keys") << Value(ValueMap{{"", 0}, {"é", 1}, {"键", 2}, {"a", 3}});
        QTest::newRow("rich") << richValue();
        // kMaxDepth containers are the deepest nesting that must decode; the rejected rows hold
        // one level more.
        QTest::newRow("64 nested lists") << nested(kMaxDepth, false);
        QTest::newRow("64 nested maps") << nested(kMaxDepth, true);
    }
    void roundTrip()
    {
        QFETCH(Value, value);
        const QByteArray encoded = encodeValue(value);
        QString error;
        const std::optional<Value> decoded = decodeValue(encoded, &error);
        // Stops the test with the decoder's own message before the empty optional would be
        // dereferenced below.
        QVERIFY2(decoded, qPrintable(error));
        QCOMPARE(decoded->kind(), value.kind());
        QCOMPARE(*decoded, value);
        // Encoding the decoded value again must give the same bytes, so nothing the encoder writes
        // is lost or reordered by the decoder.
        QCOMPARE(encodeValue(*decoded), encoded);
    }

    void integerKindsStayApart()
    {
        // The kind is part of equality, which is what lets the comparisons in the other tests
        // notice a changed integer kind.
        QVERIFY(Value::int32(5) != Value::int64(5));
        const auto a = decodeValue(encodeValue(Value::int32(5)));
        const auto b = decodeValue(encodeValue(Value::int64(5)));
        QVERIFY(a && b);
        QVERIFY(a->isInt32());
        QVERIFY(b->isInt64());
        // Readers accept both.
        QCOMPARE(a->asInt(), 5);
        // Both kinds are read through the same accessor, so a reader need not know which one the
        // sender chose.
        QCOMPARE(b->asInt(), 5);
    }

    void wireForm_data()
    {
        QTest::addColumn<Value>("value");
        QTest::addColumn<QByteArray>("expected");
        // A value is one type byte followed by its content; null and the booleans are the type
        // byte alone.
        QTest::newRow("null") << Value() << bytes({0x00});
        QTest::newRow("true") << Value(true) << bytes({0x02});
        // Integers go out with the low byte first, so 0x01020304 is written as 04 03 02 01.
        QTest::newRow("int32") << Value::int32(0x01020304) << bytes({0x03, 0x04, 0x03, 0x02, 0x01});
        QTest::newRow("int64 -2") << Value::int64(-2) << bytes({0x04, 0xfe, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff});
        // The length is four bytes, low byte first, and counts UTF-8 bytes, not characters: one
        // "é" has length 2.
        QTest::newRow("string") << Value("é") << bytes({0x05, 2, 0, 0, 0, 0xc3, 0xa9});
        // The entry count comes first, then each key as length and text with no type byte, then
        // its value. "b" is listed first here but "a" must be written first, so that equal maps
        // give equal bytes.
        QTest::newRow("map in key order") << Value(ValueMap{{"b", true}, {"a", Value()}})
                                          << bytes({0x08, 2, 0, 0, 0, 1, 0, 0, 0, 'a', 0x00, 1, 0, 0, 0, 'b', 0x02});
    }
    void wireForm()
    {
        QFETCH(Value, value);
        QFETCH(QByteArray, expected);
        // Compared as spaced hex so that a mismatch prints readable bytes.
        QCOMPARE(encodeValue(value).toHex(' '), expected.toHex(' '));
    }

    void unpairedSurrogateStillDecodes()
    {
        // Qt writes a replacement; the text on the wire stays well-formed.
        const QString broken = QString(QChar(0xd800)) + QLatin1Char('x');
        // The decoder refuses surrogates in UTF-8, so this fails if the encoder writes the lone
        // 0xd800 as ed a0 80.
        QVERIFY(decodeValue(encodeValue(Value(broken))).has_value());
    }

    void rejected_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("unknown type 0x09") << bytes({0x09});
        QTest::newRow("unknown type 0xff") << bytes({0xff});
        QTest::newRow("int32 short") << bytes({0x03, 1, 2, 3});
        QTest::newRow("int64 short") << bytes({0x04, 1, 2, 3, 4, 5, 6, 7});
        QTest::newRow("length short") << bytes({0x05, 1, 0});
        QTest::newRow("string longer than input") << bytes({0x05, 4, 0, 0, 0, 'a', 'b', 'c'});
        // The length claims 4,294,967,295 bytes and one follows. It has to be checked against the
        // input first, or the decoder would try to make room for 4 GB.
        QTest::newRow("bytes length 4G") << bytes({0x06, 0xff, 0xff, 0xff, 0xff, 0});
        QTest::newRow("list count 4G") << bytes({0x07, 0xff, 0xff, 0xff, 0xff, 0, 0, 0});
        // The count says three elements, but only two nulls follow.
        QTest::newRow("list count past input") << bytes({0x07, 3, 0, 0, 0, 0, 0});
        // The count says two entries, but only the one for "a" follows.
        QTest::newRow("map count past input") << bytes({0x08, 2, 0, 0, 0, 1, 0, 0, 0, 'a', 0});
        QTest::newRow("lone continuation byte") << bytes({0x05, 1, 0, 0, 0, 0x80});
        // c0 af spells the slash, U+002F, in two bytes where one is enough. Such longer forms are
        // refused, so a character has a single spelling on the wire.
        QTest::newRow("overlong slash") << bytes({0x05, 2, 0, 0, 0, 0xc0, 0xaf});
        QTest::newRow("overlong 3-byte") << bytes({0x05, 3, 0, 0, 0, 0xe0, 0x80, 0xaf});
        QTest::newRow("surrogate") << bytes({0x05, 3, 0, 0, 0, 0xed, 0xa0, 0x80});
        // f4 90 80 80 works out to U+110000, one past the last code point.
        QTest::newRow("past U+10FFFF") << bytes({0x05, 4, 0, 0, 0, 0xf4, 0x90, 0x80, 0x80});
        QTest::newRow("0xf8 lead") << bytes({0x05, 5, 0, 0, 0, 0xf8, 0x88, 0x80, 0x80, 0x80});
        // The string length is right, but e2 opens a three-byte character and only two bytes
        // belong to the string.
        QTest::newRow("cut sequence") << bytes({0x05, 2, 0, 0, 0, 0xe2, 0x82});
        // 0x41 does not have the 10xxxxxx form that must follow c3.
        QTest::newRow("bad continuation") << bytes({0x05, 2, 0, 0, 0, 0xc3, 0x41});
        QTest::newRow("bad key UTF-8") << bytes({0x08, 1, 0, 0, 0, 1, 0, 0, 0, 0xff, 0x00});
        // A key given twice is an error; neither entry silently wins over the other.
        QTest::newRow("duplicate key") << bytes({0x08, 2, 0, 0, 0, 1, 0, 0, 0, 'a', 0x00, 1, 0, 0, 0, 'a', 0x02});
        // One value must use up the whole input, so even a second well-formed null counts as an
        // error.
        QTest::newRow("trailing byte") << bytes({0x00, 0x00});
        QTest::newRow("trailing after list") << bytes({0x07, 0, 0, 0, 0, 0x02});
        QTest::newRow("65 nested lists") << encodeValue(nested(kMaxDepth + 1, false));
        QTest::newRow("65 nested maps") << encodeValue(nested(kMaxDepth + 1, true));
        // The four bytes after the first 0x07 are its count, 0x07070707, about 118 million
        // elements and far more than the 100,000 bytes can hold.
        QTest::newRow("deep list opening only") << QByteArray(100000, char(0x07));
    }
    void rejected()
    {
        QFETCH(QByteArray, data);
        QString error;
        QVERIFY(!decodeValue(data, &error).has_value());
        QVERIFY(!error.isEmpty());
    }

    void everyPrefixIsRejected_data()
    {
        QTest::addColumn<QByteArray>("full");
        // The number selects the decoder in the test below: 0 for a value, 1 for a call, 2 for a
        // reply and 3 for an event.
        QTest::addColumn<int>("decoder");
        QTest::newRow("value") << encodeValue(richValue()) << 0;
        QTest::newRow("method call") << encodeMethodCall({QStringLiteral("frame"), ValueMap{{"seq", Value::int64(41)}}})
                                     << 1;
        QTest::newRow("success reply") << encodeSuccessReply(richValue()) << 2;
        QTest::newRow("error reply") << encodeErrorReply(
            {QStringLiteral("no_capture"), QStringLiteral("déjà"), ValueList{1, 2}})
                                     << 2;
        QTest::newRow("data event") << encodeDataEvent(allBytes(64)) << 3;
        QTest::newRow("error event") << encodeErrorEvent({QStringLiteral("e"), QString(), Value()}) << 3;
    }
    void everyPrefixIsRejected()
    {
        QFETCH(QByteArray, full);
        QFETCH(int, decoder);
        // Takes a view so that the prefixes can be tried without copying the buffer each time.
        auto decodes = [decoder](QByteArrayView data) {
            switch (decoder) {
            case 0: return decodeValue(data).has_value();
            case 1: return decodeMethodCall(data).has_value();
            case 2: return decodeReply(data).has_value();
            default: return decodeEvent(data).has_value();
            }
        };
        // The full buffer must decode first; otherwise its prefixes might fail for some reason
        // other than the cut.
        QVERIFY(decodes(full));
        // The empty reply is the not-implemented one, so replies start at 1.
        for (qsizetype n = decoder == 2 ? 1 : 0; n < full.size(); ++n)
            QVERIFY2(!decodes(QByteArrayView(full.constData(), n)), qPrintable(QString::number(n)));
    }

    void envelopes()
    {
        const MethodCall call{QStringLiteral("hideOnClose"), ValueMap{{"on", true}, {"who", "music"}}};
        const auto decodedCall = decodeMethodCall(encodeMethodCall(call));
        QVERIFY(decodedCall);
        QCOMPARE(decodedCall->method, call.method);
        QCOMPARE(decodedCall->arguments, call.arguments);

        const auto success = decodeReply(encodeSuccessReply(Value::int64(9)));
        QVERIFY(success && success->isSuccess());
        QCOMPARE(success->value(), Value::int64(9));

        const MethodError error{QStringLiteral("busy"), QStringLiteral("désolé"), ValueList{1}};
        const auto failure = decodeReply(encodeErrorReply(error));
        QVERIFY(failure && failure->isError());
        QCOMPARE(failure->error(), error);

        // This reply is the empty one, so an empty buffer is valid for decodeReply() and must read
        // as not implemented, not as damage.
        const auto missing = decodeReply(notImplementedReply());
        QVERIFY(missing && missing->isNotImplemented());

        const auto data = decodeEvent(encodeDataEvent(QByteArray(2048, 'p')));
        QVERIFY(data && data->kind == Event::Kind::Data);
        QCOMPARE(data->value.asBytes().size(), 2048);
        const auto errorEvent = decodeEvent(encodeErrorEvent(error));
        QVERIFY(errorEvent && errorEvent->kind == Event::Kind::Error);
        QCOMPARE(errorEvent->error, error);
        const auto end = decodeEvent(encodeEndOfStream());
        QVERIFY(end && end->kind == Event::Kind::EndOfStream);
    }

    void malformedEnvelopes_data()
    {
        // The flags say which decoders must refuse the bytes. A false flag means only that the
        // decoder is not tried, not that it would accept them.
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("asCall");
        QTest::addColumn<bool>("asReply");
        QTest::addColumn<bool>("asEvent");
        // Each decoder refuses what it is given.
        QTest::newRow("method name not a string") << (encodeValue(1) + encodeValue(Value())) << true << false << false;
        // A call is a name followed by one argument. The argument cannot be left out: a call
        // without one still has to carry a null.
        QTest::newRow("call without argument") << encodeValue("listen") << true << false << false;
        QTest::newRow("call with two arguments")
            << (encodeValue("a") + encodeValue(1) + encodeValue(2)) << true << false << false;
        QTest::newRow("unknown status") << bytes({0x07, 0x00}) << false << true << true;
        // After status 1 come the code, the message and the details. Here the code is the integer
        // 5 where a string is required.
        QTest::newRow("error code not a string")
            << (bytes({0x01}) + encodeValue(5) + encodeValue("m") + encodeValue(Value())) << false << true << true;
        // Status 2 ends the stream and stands alone, so nothing may follow it.
        QTest::newRow("end with trailing byte") << bytes({0x02, 0x00}) << false << false << true;
        // The first byte is the success status and the second a null value; the third is left
        // over.
        QTest::newRow("success with trailing byte") << bytes({0x00, 0x00, 0x00}) << false << true << true;
    }
    void malformedEnvelopes()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, asCall);
        QFETCH(bool, asReply);
        QFETCH(bool, asEvent);
        if (asCall)
            QVERIFY(!decodeMethodCall(data).has_value());
        if (asReply)
            QVERIFY(!decodeReply(data).has_value());
        if (asEvent)
            QVERIFY(!decodeEvent(data).has_value());
    }

    // Random and mutated buffers: the decoders must answer (value or error)
    // every time, and whatever they accept must survive a round trip.
    void randomInput()
    {
        // The fixed seed and the generator's standardised sequence give the same buffers in each
        // run, so a failure can be repeated.
        std::mt19937 rng(20240611);
        // Valid encodings that the edits start from. The nesting of 40 stays under the depth
        // limit, so the seeds are accepted before an edit touches them.
        const QList<QByteArray> seeds{
            encodeValue(richValue()),
            encodeValue(nested(40, false)),
            encodeValue(nested(40, true)),
            encodeMethodCall({QStringLiteral("start"), ValueMap{{"fps", 30}, {"screen", ""}}}),
            encodeErrorReply({QStringLiteral("x"), QStringLiteral("y"), ValueMap{{"z", ValueList{1, "2"}}}}),
            encodeEndOfStream(),
        };
        auto byteOf = [&rng] { return static_cast<char>(rng() & 0xff); };
        // Type bytes and small lengths are what gets the decoder furthest.
        auto likelyByte = [&rng, &byteOf] {
            // One byte in four is 0 to 9, which covers the known type bytes and one unknown, one
            // in four is zero, and the other half can be anything.
            const unsigned r = rng() % 4;
            return r == 0 ? static_cast<char>(rng() % 10) : r == 1 ? char(0) : byteOf();
        };
        int accepted = 0;
        for (int i = 0; i < 300000; ++i) {
            QByteArray buffer;
            // Even rounds build up to 47 bytes from scratch; odd rounds take a seed and make up to
            // four edits.
            if (i % 2 == 0) {
                const int size = static_cast<int>(rng() % 48);
                for (int k = 0; k < size; ++k)
                    buffer.append(likelyByte());
            } else {
                // This is a copy that detaches on its first change, so the seeds stay intact for
                // later rounds.
                buffer = seeds[static_cast<int>(rng() % seeds.size())];
                const int edits = 1 + static_cast<int>(rng() % 4);
                // Stops as soon as a removal or a truncation has emptied the buffer, because the
                // position below is taken modulo its size and zero would be a division by zero.
                for (int e = 0; e < edits && !buffer.isEmpty(); ++e) {
                    const qsizetype at = static_cast<qsizetype>(rng() % buffer.size());
                    switch (rng() % 4) {
                    case 0: buffer[at] = byteOf(); break;
                    case 1: buffer.insert(at, likelyByte()); break;
                    case 2: buffer.remove(at, 1); break;
                    case 3: buffer.truncate(at); break;
                    }
                }
            }
            // A buffer may be accepted without being what the encoder would write, for example
            // with map keys in another order, so the values are compared here and not the bytes.
            if (const auto v = decodeValue(buffer)) {
                ++accepted;
                const auto again = decodeValue(encodeValue(*v));
                QVERIFY(again);
                QCOMPARE(*again, *v);
            }
            (void)decodeMethodCall(buffer);
            (void)decodeReply(buffer);
            (void)decodeEvent(buffer);
        }
        // The run reached past the type byte often enough to mean something.
        QVERIFY(accepted > 1000);
    }
};

QTEST_GUILESS_MAIN(TestCodec)
#include "tst_codec.moc"
